// Framing speed: records cut off a receive buffer of 20-character records.

#include <benchmark/benchmark.h>

#include "engine/skarnserial.h"

namespace {

std::string RecordsBuffer(size_t nBytes) {
    std::string strBuffer;
    for (int i = 0; strBuffer.size() + 21 <= nBytes; ++i) {
        char szRecord[32];
        std::snprintf(szRecord, sizeof szRecord, "E200%016d\r", i);
        strBuffer += szRecord;
    }
    return strBuffer;
}

// TakeRecord until the buffer is empty; the argument is the buffer's size in bytes.
void BM_TakeRecord(benchmark::State& state) {
    const std::string strSource = RecordsBuffer(static_cast<size_t>(state.range(0)));
    int64_t nRecords = 0;
    for (auto _ : state) {
        std::string strRead = strSource, strData;
        CSkarnSerial::TakeRecord(strRead, strData, "\r");
        while (!strData.empty()) {
            ++nRecords;
            CSkarnSerial::TakeRecord(strRead, strData, "\r");
        }
        benchmark::DoNotOptimize(strData);
    }
    state.SetItemsProcessed(nRecords);
}
BENCHMARK(BM_TakeRecord)->Arg(1000)->Arg(64 * 1024);

// One read of 1000 bytes as the reception thread handles it: append, then cut every record.
void BM_FrameRead(benchmark::State& state) {
    const std::string strBlock = RecordsBuffer(1000);
    std::string strRead;
    int64_t nRecords = 0;
    for (auto _ : state) {
        CSkarnSerial::FrameRead(strRead, strBlock.data(), strBlock.size(), "\r",
                                [&](const std::string& strData) { nRecords += !strData.empty(); });
    }
    state.SetItemsProcessed(nRecords);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * strBlock.size()));
}
BENCHMARK(BM_FrameRead);

}  // namespace
