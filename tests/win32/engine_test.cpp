// The shared record code in the Windows build, where it differs in nothing but the C runtime under it:
// the Windows-1252 table and the date placeholder.

#include <gtest/gtest.h>

#include "engine/codepage.h"
#include "engine/recordrewriter.h"
#include "tests/testsupport.h"

namespace {

TEST(CodePage, EveryByteBecomesTheSameCharacterInUtf16AsInUtf8) {
    const std::pair<unsigned char, char16_t> known[] = {
        {0x41, u'A'},      {0x0d, u'\r'},     {0x80, u'\u20ac'}, {0x81, u'\ufffd'}, {0x8e, u'\u017d'},
        {0x9f, u'\u0178'}, {0xa0, u'\u00a0'}, {0xbd, u'\u00bd'}, {0xdf, u'\u00df'}, {0xff, u'\u00ff'},
    };
    for (const auto& [byte, ch] : known)
        EXPECT_EQ(Cp1252ToUtf16(std::string(1, static_cast<char>(byte))), std::u16string(1, ch)) << int{byte};
    std::string strAll;
    for (int i = 1; i < 256; ++i)
        strAll += static_cast<char>(i);
    const std::u16string strWide = Cp1252ToUtf16(strAll);
    ASSERT_EQ(strWide.size(), strAll.size());
    for (size_t i = 0; i < strAll.size(); ++i)
        EXPECT_EQ(char32_t{strWide[i]}, Cp1252ToUnicode(static_cast<unsigned char>(strAll[i]))) << i;
}

TEST(RecordRewriter, TheDateIsTheUtcDate) {
    CManualClock clock;
    struct Case {
        int64_t nUnix;
        const char* pszDate;
    };
    const Case cases[] = {
        {1404775800, "07.07.2014"},  // 23:30 UTC
        {1404777600, "08.07.2014"},  // midnight UTC
        {0, "01.01.1970"},
        {4102444799, "31.12.2099"},  // past 2038
    };
    for (const Case& c : cases) {
        clock.SetUnixTime(c.nUnix);
        std::string strData = "{DATE};V1";
        RewriteRecord(strData, clock);
        EXPECT_EQ(strData, std::string(c.pszDate) + ";C01") << c.nUnix;
    }
}

}  // namespace
