// The log file's cost per record: one write per record, as delivery makes it (each record reaches the
// file when it is delivered), against collecting writes into 4 KiB blocks. 21-byte records (20
// characters and the forward character) into a real file in the temporary folder.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/logwriter.h"
#include "platform/stdiofile.h"

namespace {

constexpr unsigned kAppend = CStdioFile::modeCreate | CStdioFile::modeNoTruncate | CStdioFile::modeWrite;
const std::string kRecord = "E2003412012345600001\r";

std::string TempLog() {
    return (std::filesystem::temp_directory_path() / ("skarn-bench-log-" + std::to_string(::getpid())))
        .string();
}

void BM_LogOneWritePerRecord(benchmark::State& state) {
    const std::string strPath = TempLog();
    CStdioFile file;
    file.Open(strPath, kAppend, nullptr);
    CLogWriter log(file, nullptr);
    for (auto _ : state)
        log.Write(kRecord);
    file.Close();
    std::filesystem::remove(strPath);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_LogCollectedInto4KiB(benchmark::State& state) {
    const std::string strPath = TempLog();
    CStdioFile file;
    file.Open(strPath, kAppend, nullptr);
    size_t nCollected = 0;
    for (auto _ : state) {
        file.WriteString(kRecord);
        nCollected += kRecord.size();
        if (nCollected >= 4096) {
            file.Flush();
            nCollected = 0;
        }
    }
    file.Close();
    std::filesystem::remove(strPath);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_LogOneWritePerRecord);
BENCHMARK(BM_LogCollectedInto4KiB);

}  // namespace
