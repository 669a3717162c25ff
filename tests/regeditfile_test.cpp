/*
 * Checks the registry text format by pushing data through ParseRegFile and FormatRegFile and
 * comparing both ends. Some tests build a RegFileData with AddKey and Set and format it; others
 * parse handwritten text and look values up with FindKey and Find. Damage is expected to raise
 * bDamaged without stopping the parse, so readable neighbours must still be found. No test touches
 * the disk or shares state with another, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "settings/regeditfile.h"

namespace {

RegValue Value(uint32_t dwType, std::vector<uint8_t> data) {
    return RegValue{dwType, std::move(data)};
}

// The closing zero is part of the stored bytes, so Text("") yields one zero byte, not an empty
// vector.
std::vector<uint8_t> Text(const std::string& str) {
    std::vector<uint8_t> data(str.begin(), str.end());
    data.push_back(0);
    return data;
}

const char* const kKey = "HKEY_LOCAL_MACHINE\\Software\\Fennrake\\Skarn";

TEST(RegEditFile, ValuesKeepTheirTypeAndBytesThroughFormatAndParse) {
    RegFileData file;
    RegKeyData& key = file.AddKey(kKey);
    // Several entries do not fit the plain form of their type and must still return byte for byte:
    // NoTerminator lacks the closing zero, ShortNumber has one byte where a dword has four, and
    // Blob has none. The literal for Umlaut is split because the f of "fung" would otherwise be
    // read as another digit of the hex escape \xbc.
    const std::vector<std::pair<std::string, RegValue>> values = {
        {"BaudRate", Value(kRegDWord, {0x80, 0x25, 0, 0})},
        {"ToFilename", Value(kRegSz, Text("C:\\logs\\\"Skarn\".txt"))},
        {"TermChar", Value(kRegSz, Text("\r"))},
        {"Empty", Value(kRegSz, Text(""))},
        {"Umlaut", Value(kRegSz, Text("Pr\xc3\xbc"
                                      "fung"))},
        {"NoTerminator", Value(kRegSz, {'a', 'b'})},
        {"Wide", Value(kRegQWord, {1, 2, 3, 4, 5, 6, 7, 8})},
        {"ShortNumber", Value(kRegDWord, {1})},
        {"Blob", Value(kRegBinary, {})},
        {"", Value(kRegSz, Text("default value"))},
        {"Quote\"And\\Backslash", Value(kRegDWord, {0xff, 0xff, 0xff, 0xff})},
    };
    for (const auto& [name, value] : values)
        key.Set(name, value);

    const std::string strText = FormatRegFile(file);
    const RegFileData parsed = ParseRegFile(strText);
    EXPECT_FALSE(parsed.bDamaged) << strText;
    // Stops here on a wrong count, since the next line indexes keys[0].
    ASSERT_EQ(parsed.keys.size(), 1u);
    // Compares whole vectors, so the order of the values counts as well as their names, types and
    // bytes.
    EXPECT_EQ(parsed.keys[0].values, values) << strText;
}

TEST(RegEditFile, WritesTheReadableFormsWhereTheyFit) {
    RegFileData file;
    RegKeyData& key = file.AddKey(kKey);
    // The bytes are stored lowest first: 80 25 00 00 is 0x00002580, or 9600, and the text shows
    // the digits highest first.
    key.Set("BaudRate", Value(kRegDWord, {0x80, 0x25, 0, 0}));
    key.Set("ToFilename", Value(kRegSz, Text("SkarnLog.txt")));
    // A raw carriage return would break up the line, so this text is expected as hex bytes, with
    // its closing zero written out: 0d,00.
    key.Set("TermChar", Value(kRegSz, Text("\r")));
    EXPECT_EQ(FormatRegFile(file),
              "REGEDIT4\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Fennrake\\Skarn]\n"
              "\"BaudRate\"=dword:00002580\n"
              "\"ToFilename\"=\"SkarnLog.txt\"\n"
              "\"TermChar\"=hex(1):0d,00\n");
}

TEST(RegEditFile, ReadsWhatAHandEditedFileMayHold) {
    const RegFileData file = ParseRegFile(
        "REGEDIT4\r\n"
        "; presets for the gate readers\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\FENNRAKE\\SKARN]\r\n"
        "\"AutoConnect\"=dword:00000001\r\n"
        "  \"Port\"=dword:0000000c\r\n"
        "\"Long\"=hex:01,02,\\\r\n"
        "  03,04\r\n");
    EXPECT_FALSE(file.bDamaged);
    const RegKeyData* pKey = file.FindKey(kKey);  // key paths compare without case
    ASSERT_NE(pKey, nullptr);
    ASSERT_NE(pKey->Find("autoconnect"), nullptr);
    EXPECT_EQ(*pKey->Find("AutoConnect"), Value(kRegDWord, {1, 0, 0, 0}));
    // The backslash at the line's end joins the next line, whose indentation is dropped, so 01,02
    // and 03,04 become one value of four bytes.
    EXPECT_EQ(*pKey->Find("Long"), Value(kRegBinary, {1, 2, 3, 4}));
    EXPECT_EQ(*pKey->Find("Port"), Value(kRegDWord, {12, 0, 0, 0}));  // an indented line
}

TEST(RegEditFile, DamagedLinesAreSkippedAndTheRestSurvives) {
    struct Case {
        const char* pszName;
        std::string strLine;
    };
    // Each line is broken in one way. The last one ends in a single backslash inside an unclosed
    // quote; taking that for a continuation would swallow the MaxChar line after it.
    const Case cases[] = {
        {"cut number", "\"Port\"=dword:0000"},
        {"cut text", "\"ToFilename\"=\"Skarn"},
        {"bad hex", "\"TermChar\"=hex(1):0d,0"},
        {"unknown type word", "\"Port\"=word:1"},
        {"no equals sign", "\"Port\""},
        {"garbage", "\x01\x02\xff garbage"},
        {"unknown escape", "\"ToFilename\"=\"a\\nb\""},
        {"cut text ending in a backslash", "\"ToFilename\"=\"C:\\\\logs\\"},
    };
    for (const Case& c : cases) {
        // The broken line stands between two good ones, which shows that parsing neither loses
        // what came before nor stops at the damage.
        const RegFileData file =
            ParseRegFile(std::string("REGEDIT4\n[") + kKey + "]\n\"Parity\"=dword:00000002\n" + c.strLine +
                         "\n\"MaxChar\"=dword:00000064\n");
        EXPECT_TRUE(file.bDamaged) << c.pszName;
        const RegKeyData* pKey = file.FindKey(kKey);
        ASSERT_NE(pKey, nullptr) << c.pszName;
        // Exactly two values means that the broken line left nothing behind, not even a partial or
        // zero value under its name.
        EXPECT_EQ(pKey->values.size(), 2u) << c.pszName;
        EXPECT_NE(pKey->Find("Parity"), nullptr) << c.pszName;
        EXPECT_NE(pKey->Find("MaxChar"), nullptr) << c.pszName;
    }
}

TEST(RegEditFile, CommentsStayAboveWhatTheyStoodAboveThroughChanges) {
    const std::string strKey2 = "HKEY_LOCAL_MACHINE\\Software\\Fennrake\\Skarn\\Ports";
    // The comment above the cut MaxChar line loses its value and must pass to the next one,
    // MinChar. The comment ending in a backslash must not draw in the Doppel line, and "; the end"
    // has nothing below it, so it belongs to the end of the file.
    RegFileData file = ParseRegFile(std::string("REGEDIT4\n") +
                                    "; the gate's settings\n"
                                    "[" +
                                    kKey +
                                    "]\n"
                                    "  ; indented, above Port\n"
                                    "\"Port\"=dword:00000003\n"
                                    "; a cut line follows\n"
                                    "\"MaxChar\"=dword:000\n"
                                    "\"MinChar\"=dword:00000002\n"
                                    "; ends in a backslash =hex:01,\\\n"
                                    "\"Doppel\"=dword:00000000\n"
                                    "\n; above the ports\n"
                                    "[" +
                                    strKey2 +
                                    "]\n"
                                    "\"COM3\"=\"/dev/ttyUSB0\"\n"
                                    "; the end\n");
    EXPECT_TRUE(file.bDamaged);  // the cut line
    // The key already exists, so this must hand back the parsed one; the expected text has a
    // single section for it.
    RegKeyData& key = file.AddKey(kKey);
    key.Set("port", Value(kRegDWord, {7, 0, 0, 0}));  // another spelling of the same name
    key.Set("New", Value(kRegDWord, {1, 0, 0, 0}));
    file.AddKey("HKEY_LOCAL_MACHINE\\Software\\Other");
    // Port keeps its first spelling and its place, New goes last in its key, and the added key
    // lands before the closing comment. Indentation is dropped and blank lines are set anew.
    const std::string strExpected = std::string("REGEDIT4\n\n") +
                                    "; the gate's settings\n"
                                    "[" +
                                    kKey +
                                    "]\n"
                                    "; indented, above Port\n"
                                    "\"Port\"=dword:00000007\n"
                                    "; a cut line follows\n"
                                    "\"MinChar\"=dword:00000002\n"
                                    "; ends in a backslash =hex:01,\\\n"
                                    "\"Doppel\"=dword:00000000\n"
                                    "\"New\"=dword:00000001\n"
                                    "\n; above the ports\n"
                                    "[" +
                                    strKey2 +
                                    "]\n"
                                    "\"COM3\"=\"/dev/ttyUSB0\"\n"
                                    "\n[HKEY_LOCAL_MACHINE\\Software\\Other]\n"
                                    "\n; the end\n";
    EXPECT_EQ(FormatRegFile(file), strExpected);
    const RegFileData again = ParseRegFile(strExpected);  // and so on at every later save
    // The cut line was not written out again, so the saved text parses without damage.
    EXPECT_FALSE(again.bDamaged);
    // Formatting must reproduce its own output exactly; otherwise comments or blank lines would
    // drift a little with each save.
    EXPECT_EQ(FormatRegFile(again), strExpected);
}

TEST(RegEditFile, AFileWithoutHeaderOrWithValuesOutsideAKeyIsDamaged) {
    // Here only the header is missing; the next case has the header but no key to hold the value.
    EXPECT_TRUE(ParseRegFile("[X]\n\"a\"=dword:00000001\n").bDamaged);
    EXPECT_TRUE(ParseRegFile("REGEDIT4\n\"a\"=dword:00000001\n").bDamaged);
    // Empty text lacks a header too, yet counts as an empty file and not as a damaged one.
    EXPECT_FALSE(ParseRegFile("").bDamaged);
}

}  // namespace
