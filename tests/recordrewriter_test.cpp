/*
 * Checks the rewriting of tag text and the filling in of {DATE}. PairReverse is tested alone, then
 * RewriteRecord, which changes its string in place. Clock and time zone are fixed so that the
 * local date is the same on every run.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/recordrewriter.h"
#include "tests/testsupport.h"

namespace {

TEST(RecordRewriter, PairReversal) {
    EXPECT_EQ(PairReverse("0123456789ABCDEF"), "EFCDAB8967452301");
    // An odd length gets a leading zero first: 012345 splits into 01 23 45 and gives 452301.
    EXPECT_EQ(PairReverse("12345"), "452301");
    EXPECT_EQ(PairReverse("ABC"), "BC0A");
    EXPECT_EQ(PairReverse("7"), "07");
    EXPECT_EQ(PairReverse(""), "");
}

TEST(RecordRewriter, TagRulesAndTheDate) {
    CManualClock clock;
    clock.SetUnixTime(1404775800);  // 2014-07-07 23:30 UTC, already the 8th in Vienna
    const char* pszOldTz = std::getenv("TZ");
    // Copied before setenv, which may invalidate the text getenv returned.
    const std::string strOldTz = pszOldTz ? pszOldTz : "";
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);  // Vienna, without needing the time-zone files
    struct Case {
        const char* pszIn;
        const char* pszOut;
    };
    const Case cases[] = {
        {"V12345", "C012345"},
        {"AV1V2", "AC012"},
        {"I0123456789ABCDEF", "40EFCDAB8967452301"},
        {"I0123456789ABCDEFXY", "40EFCDAB8967452301XY"},
        {"I12345", "40452301"},
        {"ABI", "AB40"},
        {"VI12", "C04012"},
        {"AIB1I2C", "A402CB1"},  // every I goes first, then the text from the first is reversed
        {"vab", "vab"},
        {"E2003412", "E2003412"},
        {"{DATE}", "07.07.2014"},
        {"{DATE};{DATE}", "07.07.2014;07.07.2014"},
        {"{date}", "{date}"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string strData = c.pszIn;
        RewriteRecord(strData, clock);
        EXPECT_EQ(strData, c.pszOut) << c.pszIn;
    }
    if (pszOldTz) {
        ::setenv("TZ", strOldTz.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
}

}  // namespace
