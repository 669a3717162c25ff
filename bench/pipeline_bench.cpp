// Record handling speed: bookkeeping, rewriting and the acceptance tests for 20-character records,
// with every record delivered to no output, so that only the handling itself is timed.

#include <benchmark/benchmark.h>

#include "engine/receptionsettings.h"
#include "engine/recordpipeline.h"

namespace {

std::vector<std::string> Records(const char* pszPattern) {
    std::vector<std::string> records;
    for (int i = 0; i < 256; ++i) {
        char szRecord[32];
        std::snprintf(szRecord, sizeof szRecord, pszPattern, i);
        records.push_back(szRecord);
    }
    return records;
}

void HandleRecords(benchmark::State& state, const char* pszPattern) {
    CReceptionSettings settings;
    settings.iRedundanz = 1;
    settings.iDoppel = 20;
    settings.iMaxChar = 100;
    CRecordPipeline pipeline(settings, CRecordDelivery(settings, nullptr, nullptr, nullptr));
    const std::vector<std::string> records = Records(pszPattern);
    size_t i = 0;
    for (auto _ : state)
        pipeline.Handle(records[i++ % records.size()]);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_HandleRecord_Plain(benchmark::State& state) {
    HandleRecords(state, "E20034120123456%05d");
}
void BM_HandleRecord_IcodeTag(benchmark::State& state) {
    HandleRecords(state, "I0123456789AB%05dEF");
}
void BM_HandleRecord_IsoTag(benchmark::State& state) {
    HandleRecords(state, "V01234567890123%05d");
}
BENCHMARK(BM_HandleRecord_Plain);
BENCHMARK(BM_HandleRecord_IcodeTag);
BENCHMARK(BM_HandleRecord_IsoTag);

}  // namespace
