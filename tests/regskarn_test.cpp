#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/registryhive.h"
#include "settings/regskarn.h"
#include "tests/testsupport.h"

namespace {

const std::string kSection = "[HKEY_LOCAL_MACHINE\\Software\\Fennrake\\Skarn]\n";

std::optional<RegValue> RawValue(const char* pszName) {
    return CRegistryHive::Machine()->QueryValue(kSkarnKey, pszName);
}

TEST(RegSkarn, FirstConstructionWritesTheDefaultsInOrderAndASecondWritesNothing) {
    CScopedHive hive;
    { CRegSkarn reg; }
    const std::string strFirst = hive.ReadUserFile();
    EXPECT_EQ(strFirst, "REGEDIT4\n\n" + kSection +
                            "\"BaudRate\"=dword:00002580\n"
                            "\"StopBits\"=dword:00000000\n"
                            "\"Parity\"=dword:00000000\n"
                            "\"DatenBits\"=dword:00000008\n"
                            "\"Port\"=dword:00000001\n"
                            "\"RtsCts\"=dword:00000000\n"
                            "\"DtrDsr\"=dword:00000000\n"
                            "\"XonXoff\"=dword:00000000\n"
                            "\"ToFile\"=dword:00000000\n"
                            "\"ToThis\"=dword:00000001\n"
                            "\"ToWindow\"=dword:00000000\n"
                            "\"ToFilename\"=\"SkarnLog.txt\"\n"
                            "\"FileOverwrite\"=dword:00000000\n"
                            "\"ForwardChar\"=dword:0000000d\n"
                            "\"TermChar\"=hex(1):0d,00\n"
                            "\"MaxChar\"=dword:00000064\n"
                            "\"MinChar\"=dword:00000000\n"
                            "\"Redundanz\"=dword:00000001\n"
                            "\"Doppel\"=dword:00000000\n"
                            "\"RedGenau\"=dword:00000000\n"
                            "\"FilterDoppelte\"=dword:00000000\n"
                            "\"AutoConnect\"=dword:00000000\n");

    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(hive.UserFile().c_str(), &before), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a coarse clock ticks meanwhile
    { CRegSkarn reg; }
    ASSERT_EQ(::stat(hive.UserFile().c_str(), &after), 0);
    // Every write replaces the file, which gives it a new change time.
    EXPECT_EQ(before.st_ctim.tv_sec, after.st_ctim.tv_sec);
    EXPECT_EQ(before.st_ctim.tv_nsec, after.st_ctim.tv_nsec);
    EXPECT_EQ(hive.ReadUserFile(), strFirst);
}

// What a construction does with a value that already stands in the hive.
TEST(RegSkarn, StoredValuesAreKeptOrReplacedByTheirType) {
    struct Case {
        const char* pszName;
        std::string strLine;  // the value as it stands before construction
        const char* pszValue;
        RegValue expected;  // the value afterwards
    };
    const Case cases[] = {
        {"non-default number kept", "\"Port\"=dword:00000007", "Port", {kRegDWord, {7, 0, 0, 0}}},
        {"number stored as text replaced",
         "\"BaudRate\"=\"9600\"",
         "BaudRate",
         {kRegDWord, {0x80, 0x25, 0, 0}}},
        {"8-byte number replaced",
         "\"MaxChar\"=hex(b):05,00,00,00,00,00,00,00",
         "MaxChar",
         {kRegDWord, {100, 0, 0, 0}}},
        {"text stored as number kept", "\"TermChar\"=dword:0000000d", "TermChar", {kRegDWord, {13, 0, 0, 0}}},
        {"empty text kept", "\"ToFilename\"=\"\"", "ToFilename", {kRegSz, {0}}},
    };
    for (const Case& c : cases) {
        CScopedHive hive;
        hive.WriteUserFile("REGEDIT4\n\n" + kSection + c.strLine + "\n");
        CRegSkarn reg;
        EXPECT_EQ(RawValue(c.pszValue), c.expected) << c.pszName;
    }
}

TEST(RegSkarn, ReadsFollowTheTypeRules) {
    CScopedHive hive;
    hive.WriteUserFile("REGEDIT4\n\n" + kSection +
                       "\"TermChar\"=dword:0000000d\n"
                       "\"ToFilename\"=\"\"\n"
                       "\"Odd\"=hex(1):61,62,00,63\n");
    CRegSkarn reg;
    std::string strText = "stale";
    EXPECT_TRUE(reg.GetTermChar(strText));
    EXPECT_EQ(strText, "\r");
    EXPECT_TRUE(reg.GetToFilename(strText));
    EXPECT_EQ(strText, "");
    EXPECT_TRUE(reg.ReadString("Odd", strText));
    EXPECT_EQ(strText, "ab");  // up to the first zero byte
    uint32_t dw = 42;
    EXPECT_FALSE(reg.ReadDWord("ToFilename", dw));
    EXPECT_EQ(dw, 42u);
    EXPECT_FALSE(reg.ReadDWord("Missing", dw));
    EXPECT_EQ(dw, 42u);
    EXPECT_FALSE(reg.ReadString("Missing", strText));
    EXPECT_EQ(strText, "");
}

TEST(RegSkarn, TextIsStoredWithOneTerminatingZero) {
    CScopedHive hive;
    CRegSkarn reg;
    EXPECT_TRUE(reg.SetToFilename("SkarnLog.txt"));
    const auto value = RawValue("ToFilename");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->data.size(), 13u);
    EXPECT_EQ(value->data.back(), 0);
}

TEST(RegSkarn, WritesAreSeenAtOnceByEveryStoreObjectAndADeletedValueUntilTheNextConstruction) {
    CScopedHive hive;
    CRegSkarn mainStore;
    {
        CRegSkarn reg;
        reg.SetPort(12);
    }
    uint32_t dwPort = 0;
    EXPECT_TRUE(mainStore.GetPort(dwPort));
    EXPECT_EQ(dwPort, 12u);

    // Another program (an editor) removes a value while we run.
    std::string strText = hive.ReadUserFile();
    strText.erase(strText.find("\"Port\""),
                  strText.find('\n', strText.find("\"Port\"")) - strText.find("\"Port\"") + 1);
    hive.WriteUserFile(strText);
    dwPort = 99;
    EXPECT_FALSE(mainStore.GetPort(dwPort));
    EXPECT_EQ(dwPort, 99u);
    { CRegSkarn reg; }
    EXPECT_TRUE(mainStore.GetPort(dwPort));
    EXPECT_EQ(dwPort, 1u);
}

TEST(RegSkarn, PresetsAreReadAndAUserValueWinsOverThem) {
    CScopedHive hive;
    hive.WritePresetFile("REGEDIT4\n\n" + kSection +
                         "\"AutoConnect\"=dword:00000001\n\"Port\"=dword:00000004\n");
    hive.WriteUserFile("REGEDIT4\n\n" + kSection + "\"Port\"=dword:00000002\n");
    CRegSkarn reg;
    uint32_t dwAuto = 0, dwPort = 0;
    EXPECT_TRUE(reg.GetAutoConnect(dwAuto));
    EXPECT_TRUE(reg.GetPort(dwPort));
    EXPECT_EQ(dwAuto, 1u);
    EXPECT_EQ(dwPort, 2u);
    EXPECT_EQ(hive.ReadUserFile().find("AutoConnect"), std::string::npos);       // a preset is not copied
    EXPECT_EQ(ReadFile(hive.PresetFile()).find("BaudRate"), std::string::npos);  // nor written to

    reg.SetAutoConnect(0);  // the user's own choice goes to the user's hive and wins from then on
    EXPECT_TRUE(reg.GetAutoConnect(dwAuto));
    EXPECT_EQ(dwAuto, 0u);
}

TEST(RegSkarn, ADamagedFileKeepsItsReadableValuesAndIsKeptAside) {
    CScopedHive hive;
    const std::string strDamaged = "REGEDIT4\n\n" + kSection +
                                   "\"BaudRate\"=dword:0000e100\n"
                                   "\"Port\"=dwo\x01\x02\n"
                                   "\"ToFilename\"=\"/var/log/gate.txt\"\n"
                                   "\"MaxChar\"=dword:000";  // cut off in the middle
    hive.WriteUserFile(strDamaged);
    CRegSkarn reg;
    uint32_t dw = 0;
    std::string strText;
    EXPECT_TRUE(reg.GetBaudRate(dw));
    EXPECT_EQ(dw, 57600u);
    EXPECT_TRUE(reg.GetToFilename(strText));
    EXPECT_EQ(strText, "/var/log/gate.txt");
    EXPECT_TRUE(reg.GetPort(dw));
    EXPECT_EQ(dw, 1u);
    EXPECT_TRUE(reg.GetMaxChar(dw));
    EXPECT_EQ(dw, 100u);
    EXPECT_EQ(ReadFile(hive.UserFile().string() + ".bad"), strDamaged);
    EXPECT_EQ(hive.ReadUserFile().find('\x01'), std::string::npos);
}

TEST(RegSkarn, WithoutAWritableHiveNothingIsReportedAndEveryCallFails) {
    CScopedHive hive;
    // A file where the configuration folder should be: no one, root included, can create the hive.
    WriteFile(hive.Dir() / "config", "not a folder");
    CRegSkarn reg;
    uint32_t dw = 77;
    std::string strText = "x";
    EXPECT_FALSE(reg.GetBaudRate(dw));
    EXPECT_EQ(dw, 77u);
    EXPECT_FALSE(reg.GetTermChar(strText));
    EXPECT_EQ(strText, "");
    EXPECT_FALSE(reg.SetPort(3));
    EXPECT_FALSE(reg.SetToFilename("x"));
}

}  // namespace
