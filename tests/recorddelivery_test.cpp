// Delivery to the log file and the display; keystrokes are tested under X in the typing tests.

#include <gtest/gtest.h>

#include "engine/keyboardnotice.h"
#include "engine/logwriter.h"
#include "engine/receptionsettings.h"
#include "engine/recorddelivery.h"
#include "platform/stdiofile.h"
#include "resources/resourcedata.h"
#include "resources/resourceids.h"
#include "tests/testsupport.h"

namespace {

constexpr unsigned kAppend = CStdioFile::modeCreate | CStdioFile::modeNoTruncate | CStdioFile::modeWrite;

CReceptionSettings WithForwardChar(char cForward) {
    CReceptionSettings settings;
    // Zero means no forward character and has to become an empty string: std::string(1, '\0')
    // would hold one NUL byte, which is not the same as none.
    settings.strForwardChar = cForward ? std::string(1, cForward) : std::string();
    return settings;
}

TEST(RecordDelivery, TheLogFileGetsTheCharactersAndTheForwardCharacter) {
    struct Case {
        const char* pszName;
        char cForward;
        std::vector<std::string> records;
        std::string strFile;
    };
    // A line feed reaches the file as CR LF whether it is part of the record or the forward
    // character, so a, LF, b with forward 13 becomes a, CR, LF, b, CR. Empty records add nothing,
    // not even the forward character: the records "", "x", "" leave just x and CR.
    const Case cases[] = {
        {"forward 13", '\r', {"ab", "40EF"}, "ab\r40EF\r"},
        {"forward 9", '\t', {"ab", "c"}, "ab\tc\t"},
        {"forward 0", '\0', {"ab", "c"}, "abc"},
        {"forward 10", '\n', {"ab"}, "ab\r\n"},
        {"a record with a line feed", '\r', {"a\nb"}, "a\r\nb\r"},
        {"an empty record", '\r', {"", "x", ""}, "x\r"},
        {"bytes above 127 as they are", '\r', {"\x80\xe9\xdf"}, "\x80\xe9\xdf\r"},
    };
    const auto dir = MakeTempDir();
    for (const Case& c : cases) {
        CScopedHive hive;
        CHeadlessOwner display;
        const auto path = dir / "log.txt";
        // Every case uses the same path, and kAppend has modeNoTruncate, which would leave the
        // previous case's bytes in the file.
        std::filesystem::remove(path);
        CStdioFile logFile;
        ASSERT_TRUE(logFile.Open(path.string(), kAppend, nullptr));
        CLogWriter log(logFile, nullptr);
        CRecordDelivery delivery(WithForwardChar(c.cForward), &log, nullptr, &display);
        for (const std::string& strRecord : c.records)
            delivery.Deliver(strRecord);
        // The file is read while logFile is still open, so bytes held back in a buffer until Close
        // would fail the comparison.
        EXPECT_EQ(ReadFile(path), c.strFile) << c.pszName << ": in the file as soon as delivered";
        logFile.Close();
        std::vector<std::string> nonEmpty;
        for (const std::string& strRecord : c.records) {
            if (!strRecord.empty())
                nonEmpty.push_back(strRecord);
        }
        EXPECT_EQ(display.Lines(), nonEmpty)
            << c.pszName << ": one display line per record, none for an empty one";
    }
    std::filesystem::remove_all(dir);
}

TEST(RecordDelivery, AFullDiskIsToldOnceAndTheOtherOutputsGoOn) {
    CScopedHive hive;
    CHeadlessOwner display;
    CStdioFile logFile;
    // On Linux /dev/full opens normally but fails writes with ENOSPC, so the error first appears
    // during delivery and not in Open.
    ASSERT_TRUE(logFile.Open("/dev/full", CStdioFile::modeWrite, nullptr));
    std::vector<int> reports;
    CLogWriter log(logFile, [&](const CFileException& e) { reports.push_back(e.m_cause); });
    CRecordDelivery delivery(WithForwardChar('\r'), &log, nullptr, &display);
    const std::string strLong(5000, 'x');
    EXPECT_NO_THROW(delivery.Deliver(strLong));
    EXPECT_NO_THROW(delivery.Deliver("after"));
    EXPECT_EQ(display.Lines(), (std::vector<std::string>{strLong, "after"}));
    // Comparing the whole list checks cause and count together: two records could not be written,
    // but the handler ran once.
    EXPECT_EQ(reports, std::vector<int>{CFileException::diskFull});
    EXPECT_EQ(log.PendingCount(), 2u) << "kept for when writing works again";
}

// The notice names the character left out; a control character by its name, never the raw byte that
// would end up inside the box's text.
TEST(RecordDelivery, ASkippedCharacterIsNamedInTheNotice) {
    const struct {
        char32_t cp;
        const char* pszText;
    } cases[] = {
        {U'\u00e9', "[\u00ab\u00e9\u00bb (U+00E9)]"},
        {U'\x1b', "[\u00abESC\u00bb (U+001B)]"},
        {U'\r', "[\u00abCR\u00bb (U+000D)]"},
        {U'\x7f', "[\u00abDEL\u00bb (U+007F)]"},
    };
    // The template's brackets must come through untouched, with %1 alone replaced. Code points are
    // padded to four hex digits, so 0x7f reads U+007F.
    for (const auto& c : cases)
        EXPECT_EQ(SkippedCharacterText("[%1]", c.cp), c.pszText);
}

// Every character left out in a connection is named up to five, then counted, in either language.
TEST(RecordDelivery, TheCharactersLeftOutAreNamedThenCounted) {
    const struct {
        std::u32string strSkipped;
        Language language;
        const char* pszText;
    } cases[] = {
        {U"\u00e9", Language::English, "one \u00ab\u00e9\u00bb (U+00E9)"},
        {U"\u00e9\u00f8", Language::English,
         "several \u00ab\u00e9\u00bb (U+00E9), \u00ab\u00f8\u00bb (U+00F8)"},
        {U"abcde", Language::English,
         "several \u00aba\u00bb (U+0061), \u00abb\u00bb (U+0062), \u00abc\u00bb (U+0063), \u00abd\u00bb "
         "(U+0064), "
         "\u00abe\u00bb (U+0065)"},
        {U"abcdefgh", Language::English,
         "several \u00aba\u00bb (U+0061), \u00abb\u00bb (U+0062), \u00abc\u00bb (U+0063), \u00abd\u00bb "
         "(U+0064), "
         "\u00abe\u00bb (U+0065) and 3 more"},
        {U"abcdefg", Language::German,
         "several \u00aba\u00bb (U+0061), \u00abb\u00bb (U+0062), \u00abc\u00bb (U+0063), \u00abd\u00bb "
         "(U+0064), "
         "\u00abe\u00bb (U+0065) und 2 weitere"},
    };
    // One skipped character picks the first template, two or more the second. The ending counts
    // what remains after five names: eight characters give 8 - 5 = 3 more, and exactly five give
    // no ending. Both templates are fixed here, so the German case shows its language only in the
    // ending loaded from the resources.
    for (const auto& c : cases) {
        EXPECT_EQ(SkippedCharactersText("one %1", "several %1", LoadString(IDS_KEYS_SKIPPED_MORE, c.language),
                                        c.strSkipped),
                  c.pszText);
    }
    // The loop above never loads this text, so its German wording and its %1 are checked here.
    EXPECT_NE(LoadString(IDS_KEYS_SKIPPED_SEVERAL, Language::German).find("Die Zeichen %1 sind nicht"),
              std::string::npos);
}

}  // namespace
