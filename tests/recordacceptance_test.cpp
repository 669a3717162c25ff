/*
 * Feeds timed reads through a record pipeline and checks which of them reach a display under
 * repeat counting, a time lock, a duplicate filter and length limits. Table rows hold the settings
 * and reads; a helper runs them on a hand-set clock, with a new pipeline per call so that no row
 * affects the next. The stopwatch is tested separately on the same kind of clock.
 */
#include <gtest/gtest.h>

#include "engine/receptionsettings.h"
#include "engine/recordacceptance.h"
#include "engine/recordpipeline.h"
#include "tests/testsupport.h"

namespace {

struct Read {
    const char* pszData;
    double dSeconds = 0;
};

// The default limits of 0 and 100 let the short records of the first table through, so the other
// settings decide there.
CReceptionSettings Settings(uint32_t nRedundanz, uint32_t nDoppel, bool bFilter = false, int32_t nMin = 0,
                            int32_t nMax = 100) {
    CReceptionSettings settings;
    settings.iRedundanz = nRedundanz;
    settings.iDoppel = nDoppel;
    settings.bDoppelteFiltern = bFilter;
    settings.iMinChar = nMin;
    settings.iMaxChar = nMax;
    return settings;
}

// Runs reads through the reception thread's record pipeline, delivering to a display; the numbers
// (from 1) of the reads that reach it.
std::vector<int> Delivered(const CReceptionSettings& settings, const std::vector<Read>& reads) {
    CScopedHive hive;
    CHeadlessOwner display;
    CManualClock clock;
    // The delivery is given the display's address, so the display is declared first and destroyed
    // after the pipeline.
    CRecordPipeline pipeline(settings, CRecordDelivery(settings, nullptr, nullptr, &display), clock);
    std::vector<int> delivered;
    for (size_t i = 0; i < reads.size(); ++i) {
        clock.SetSeconds(reads[i].dSeconds);
        // A read counts as delivered if the display has gained a line by the time Handle returns.
        const size_t nBefore = display.Lines().size();
        pipeline.Handle(reads[i].pszData);
        if (display.Lines().size() > nBefore)
            delivered.push_back(static_cast<int>(i) + 1);
    }
    return delivered;
}

// Takes only the letters A to C, which index the name table. Read i comes at i * dStep seconds:
// six reads at 0.3 run from 0 to 1.5.
std::vector<Read> Reads(const std::string& strLetters, double dStep = 0) {
    static const char* const kNames[] = {"A", "B", "C"};
    std::vector<Read> reads;
    for (size_t i = 0; i < strLetters.size(); ++i)
        reads.push_back({kNames[strLetters[i] - 'A'], dStep * i});
    return reads;
}

TEST(RecordAcceptance, RedundancyLockAndFilter) {
    struct Case {
        const char* pszName;
        CReceptionSettings settings;
        std::vector<Read> reads;
        std::vector<int> delivered;
    };
    // With N=3 the count starts again after a delivery: reads 3 and 6 pass, the seventh is left
    // over. With D=20 the A at 2.0 s is still held at exactly 20 tenths, the one at 2.5 s passes,
    // and the B at 2.6 s lets the A at 2.7 s through at once.
    const Case cases[] = {
        {"every read", Settings(1, 0), Reads("AAB"), {1, 2, 3}},
        {"N=3 over A A A A A A A", Settings(3, 0), Reads("AAAAAAA"), {3, 6}},
        {"N=3 over A A B B B", Settings(3, 0), Reads("AABBB"), {5}},
        {"N=1, D=20",
         Settings(1, 20),
         {{"A", 0}, {"A", 1.0}, {"A", 2.0}, {"A", 2.5}, {"B", 2.6}, {"A", 2.7}},
         {1, 4, 5, 6}},
        {"N=2, D=10", Settings(2, 10), Reads("AAAAAA", 0.3), {2}},
        {"filter over A A A B A", Settings(1, 0, true), Reads("AAABA"), {1, 4, 5}},
        {"filter ignores N and D", Settings(3, 50, true), Reads("ABBA", 10), {1, 2, 4}},
        {"Redundanz 0", Settings(0, 0), Reads("AAAAB"), {}},
        {"a rewritten record is never held by the lock",
         Settings(1, 20),
         {{"V1", 0}, {"V1", 0.5}, {"V1", 1.0}},
         {1, 2, 3}},
        {"a rewritten record is still dropped by the filter",
         Settings(1, 0, true),
         {{"V1"}, {"V1"}, {"V1"}},
         {1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Delivered(c.settings, c.reads), c.delivered) << c.pszName;
}

TEST(RecordAcceptance, LengthLimitsAreInclusiveAndTakenAfterRewriting) {
    struct Case {
        int32_t nMin, nMax;
        const char* pszData;
        bool bDelivered;
    };
    // A limit of 0 is off. With 5/3 no length fits both limits: 4 characters miss both, 2 miss the
    // minimum.
    const Case cases[] = {
        {0, 0, "1", true},           {0, 0, "12345678901234567890", true},
        {5, 0, "1234", false},       {5, 0, "12345", true},
        {0, 10, "1234567890", true}, {0, 10, "12345678901", false},
        {5, 3, "1234", false},       {5, 3, "12", false},
        {5, 5, "12V4", true},  // C0 replaces the V: 5 characters when tested
    };
    for (const Case& c : cases) {
        const bool bDelivered = !Delivered(Settings(1, 0, false, c.nMin, c.nMax), {{c.pszData}}).empty();
        EXPECT_EQ(bDelivered, c.bDelivered) << c.nMin << "/" << c.nMax << " " << c.pszData;
    }
}

TEST(StopWatch, ElapsedTenthsAreTruncatedTowardZero) {
    CManualClock clock;
    clock.SetSeconds(100);
    CStopWatch watch(clock);
    watch.Start();
    // The watch starts at 100 s, so 101.99 is 19.9 tenths and reads 19. As doubles, 100.1 - 100
    // falls just under 0.1, yet a full tenth is expected.
    for (const auto& [dSeconds, nTenths] : std::vector<std::pair<double, int64_t>>{
             {100.0, 0}, {100.09, 0}, {100.1, 1}, {101.99, 19}, {102.0, 20}, {160.0, 600}}) {
        clock.SetSeconds(dSeconds);
        EXPECT_EQ(watch.GetElapsed(), nTenths) << dSeconds;
    }
    // The clock still stands at 160 s, so the 0 comes from Reset alone.
    watch.Reset();
    EXPECT_EQ(watch.GetElapsed(), 0);
}

}  // namespace
