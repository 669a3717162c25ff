// The text area's append: the cost of showing one more record when 1, 10,000 or 100,000 lines are
// shown already, layout and painting of the visible window included. Runs without a display
// (QT_QPA_PLATFORM=offscreen is set when none is given).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <cstdlib>

#include "app/skarndlg.h"

namespace {

void BM_AppendRecordLine(benchmark::State& state) {
    CSkarnDlg dlg;
    dlg.show();
    for (int64_t i = 0; i < state.range(0); ++i)
        dlg.DataView()->appendPlainText(QString("E200%1").arg(i, 16, 10, QChar('0')));
    QCoreApplication::processEvents();
    int64_t n = 0;
    for (auto _ : state) {
        dlg.ShowRecordLine(QString("E200%1").arg(n++, 16, 10, QChar('0')));
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendRecordLine)->Arg(1)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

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
