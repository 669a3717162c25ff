// The text area's batch: the cost of showing the records of one frame at full line rate (49 records
// of 20 characters: 1,220 a second for 40 ms) when 1, 10,000 or 100,000 lines are shown already,
// layout and painting of the visible window included; and the memory the text area holds when the
// records have no upper length limit. Runs without a display (QT_QPA_PLATFORM=offscreen is set when
// none is given).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>

#include "ui/qt/skarndlg.h"

namespace {

std::string Record(int64_t n) {
    char szRecord[32];
    std::snprintf(szRecord, sizeof szRecord, "E200%016lld", static_cast<long long>(n));
    return szRecord;
}

void BM_ShowBatch(benchmark::State& state) {
    constexpr int kBatch = 49;
    CSkarnDlg dlg;
    dlg.show();
    CRecordView* pView = dlg.DataView();
    int64_t n = 0;
    while (n < state.range(0))
        pView->QueueRecord(Record(n++));
    pView->ShowWaiting();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            pView->QueueRecord(Record(n++));
        pView->ShowWaiting();
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ShowBatch)->Arg(1)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The process's resident memory, in KiB.
long ResidentKiB() {
    long nPages = 0, nResident = 0;
    if (FILE* pFile = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(pFile, "%ld %ld", &nPages, &nResident) != 2)
            nResident = 0;
        std::fclose(pFile);
    }
    return nResident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What the text area holds with no upper length limit on records: 100,000 records of 30,000
// characters each, delivered while the window's thread is busy and then shown. The counter is the
// growth of the resident memory while they are held.
void BM_LongRecordsMemory(benchmark::State& state) {
    constexpr int kRecords = 100000;
    for (auto _ : state) {
        const long nBefore = ResidentKiB();
        CSkarnDlg dlg;
        dlg.show();
        CRecordView* pView = dlg.DataView();
        std::string strRecord(30000, 'x');
        for (int i = 0; i < kRecords; ++i) {
            const std::string strNumber = Record(i);
            strRecord.replace(0, strNumber.size(), strNumber);
            pView->QueueRecord(strRecord);
        }
        pView->ShowWaiting();
        QCoreApplication::processEvents();
        state.counters["held_MiB"] = static_cast<double>(ResidentKiB() - nBefore) / 1024;
        state.counters["lines"] = pView->LineCount();
        state.counters["characters"] = static_cast<double>(pView->Characters());
    }
}
BENCHMARK(BM_LongRecordsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const QString hive = QDir::tempPath() + "/skarn-bench-textarea";
    qputenv("XDG_CONFIG_HOME", hive.toUtf8());
    qputenv("XDG_CONFIG_DIRS", hive.toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    QDir(hive).removeRecursively();
    return 0;
}
