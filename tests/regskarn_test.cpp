#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "settings/regeditfile.h"
#include "settings/registryhive.h"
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
    // Noted once, for the user to be told where the copy is.
    { CRegSkarn again; }
    const HiveTrouble trouble = CRegistryHive::Machine()->Trouble();
    EXPECT_EQ(trouble.nDamagedCopies, 1u);
    EXPECT_EQ(trouble.damagedCopy, hive.UserFile().string() + ".bad");
    EXPECT_EQ(trouble.nWriteFailures, 0u);
}

// What an administrator wrote as comments survives every save, each above what it stood above.
TEST(RegSkarn, CommentsStayInPlaceThroughEverySave) {
    CScopedHive hive;
    hive.WriteUserFile(
        "; gate 3, set up by the administrator\n"
        "REGEDIT4\n\n"
        "; the gate's own settings\n" +
        kSection +
        "; the reader at the turnstile\n"
        "\"Port\"=dword:00000003\n"
        ";\"AutoConnect\"=dword:00000001  (off until the cable is replaced)\n"
        "\"AutoConnect\"=dword:00000000\n"
        "\n; last reviewed in March\n");
    {
        CRegSkarn reg;  // writes the missing defaults
        reg.SetPort(7);
        reg.SetAutoConnect(1);
    }
    CRegistry(kSkarnPortsKey).WriteString("COM7", "/dev/ttyUSB0");
    const std::string strText = hive.ReadUserFile();
    for (const char* pszPair :
         {"; gate 3, set up by the administrator\n; the gate's own settings\n[HKEY_LOCAL_MACHINE",
          "; the reader at the turnstile\n\"Port\"=dword:00000007\n",
          "(off until the cable is replaced)\n\"AutoConnect\"=dword:00000001\n"}) {
        EXPECT_NE(strText.find(pszPair), std::string::npos) << pszPair << "\n---\n" << strText;
    }
    EXPECT_TRUE(strText.ends_with("]\n\"COM7\"=\"/dev/ttyUSB0\"\n\n; last reviewed in March\n")) << strText;
    EXPECT_FALSE(ParseRegFile(strText).bDamaged);
}

// A hive the user cannot write (a locked-down kiosk) is still read, the user's own file and the
// administrator's presets; every write fails, leaves the file as it was, and is noted with its reason.
TEST(RegSkarn, AHiveThatCannotBeWrittenIsStillReadAndItsWritesFail) {
    namespace fs = std::filesystem;
    struct Case {
        const char* pszName;
        bool bUserFile;  // whether the user's file exists (it holds Port 2)
        // Makes the hive unwritable; gives the file or folder that refuses and what the system says.
        std::function<std::pair<fs::path, int>(CScopedHive&, std::unique_ptr<CUnwritableFolder>&)> lock;
    };
    auto folderLocked = [](bool bLockFileLeft) {
        return [bLockFileLeft](CScopedHive& hive, std::unique_ptr<CUnwritableFolder>& pFolder) {
            if (bLockFileLeft)
                WriteFile(hive.UserFile().string() + ".lock", "");
            pFolder = std::make_unique<CUnwritableFolder>(hive.UserFile().parent_path());
            return std::pair(hive.UserFile().parent_path(), pFolder->Errno());
        };
    };
    const Case cases[] = {
        // A file where the configuration folder should be: no one, root included, can make the folder.
        {"no folder can be made", false,
         [](CScopedHive& hive, std::unique_ptr<CUnwritableFolder>&) {
             WriteFile(hive.Dir() / "config", "not a folder");
             return std::pair(hive.UserFile().parent_path(), ENOTDIR);
         }},
        {"folder without a lock file", true, folderLocked(false)},
        {"folder with a lock file left from before", true, folderLocked(true)},
        {"file without write permission", true,
         [](CScopedHive& hive, std::unique_ptr<CUnwritableFolder>&) {
             fs::permissions(hive.UserFile(), fs::perms::owner_read | fs::perms::group_read);
             return std::pair(hive.UserFile(), EACCES);
         }},
        {"file without write permission behind a link", true,
         [](CScopedHive& hive, std::unique_ptr<CUnwritableFolder>&) {
             const fs::path target = hive.Dir() / "shared.reg";
             fs::rename(hive.UserFile(), target);
             fs::create_symlink(target, hive.UserFile());
             fs::permissions(target, fs::perms::owner_read);
             return std::pair(target, EACCES);
         }},
    };
    std::string strSkipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CScopedHive hive;
        hive.WritePresetFile("REGEDIT4\n\n" + kSection +
                             "\"AutoConnect\"=dword:00000001\n\"Port\"=dword:00000004\n");
        if (c.bUserFile)
            hive.WriteUserFile("REGEDIT4\n\n" + kSection +
                               "; set by the administrator\n\"Port\"=dword:00000002\n");
        std::unique_ptr<CUnwritableFolder> pFolder;
        const auto [refusing, nErrno] = c.lock(hive, pFolder);
        if (pFolder && !pFolder->Works()) {
            strSkipped += std::string(" '") + c.pszName + "'";
            continue;
        }
        const std::string strBefore = c.bUserFile ? ReadFile(hive.UserFile()) : "";

        CRegSkarn reg;
        uint32_t dwAuto = 0, dwPort = 0, dwMax = 77;
        EXPECT_TRUE(reg.GetAutoConnect(dwAuto));
        EXPECT_EQ(dwAuto, 1u);
        EXPECT_TRUE(reg.GetPort(dwPort));
        EXPECT_EQ(dwPort, c.bUserFile ? 2u : 4u);
        EXPECT_TRUE(reg.GetMaxChar(dwMax));  // in neither file: its default, which could not be written
        EXPECT_EQ(dwMax, 100u);
        EXPECT_FALSE(reg.SetPort(3));
        EXPECT_FALSE(reg.SetToFilename("x"));
        EXPECT_TRUE(reg.GetPort(dwPort));
        EXPECT_EQ(dwPort, c.bUserFile ? 2u : 4u);
        if (c.bUserFile) {
            EXPECT_EQ(ReadFile(hive.UserFile()), strBefore);
        }
        const HiveTrouble trouble = CRegistryHive::Machine()->Trouble();
        EXPECT_GT(trouble.nWriteFailures, 0u);
        EXPECT_EQ(trouble.failedFile, refusing);
        EXPECT_EQ(trouble.nErrno, nErrno) << std::strerror(trouble.nErrno);
        EXPECT_EQ(trouble.nDamagedCopies, 0u);
    }
    if (!strSkipped.empty())
        GTEST_SKIP() << "no way here to make a folder that root cannot write:" << strSkipped;
}

// Every value with what a store object reads when the hive holds none of them.
struct DefaultCase {
    const char* pszName;
    bool bText;
    uint32_t dwValue;
    const char* pszText;
};
constexpr DefaultCase kDefaultValues[] = {
    {"BaudRate", false, 9600, nullptr},    {"StopBits", false, 0, nullptr},
    {"Parity", false, 0, nullptr},         {"DatenBits", false, 8, nullptr},
    {"Port", false, 1, nullptr},           {"RtsCts", false, 0, nullptr},
    {"DtrDsr", false, 0, nullptr},         {"XonXoff", false, 0, nullptr},
    {"ToFile", false, 0, nullptr},         {"ToThis", false, 1, nullptr},
    {"ToWindow", false, 0, nullptr},       {"ToFilename", true, 0, "SkarnLog.txt"},
    {"FileOverwrite", false, 0, nullptr},  {"ForwardChar", false, 13, nullptr},
    {"TermChar", true, 0, "\r"},           {"MaxChar", false, 100, nullptr},
    {"MinChar", false, 0, nullptr},        {"Redundanz", false, 1, nullptr},
    {"Doppel", false, 0, nullptr},         {"RedGenau", false, 0, nullptr},
    {"FilterDoppelte", false, 0, nullptr}, {"AutoConnect", false, 0, nullptr},
};

// Reads every value through reg and compares it with its default, or with the preset's Port 4 and
// AutoConnect 1.
void ExpectDefaultsAndPresets(CRegSkarn& reg) {
    for (const DefaultCase& c : kDefaultValues) {
        SCOPED_TRACE(c.pszName);
        if (c.bText) {
            std::string strValue;
            EXPECT_TRUE(reg.ReadString(c.pszName, strValue));
            EXPECT_EQ(strValue, c.pszText);
            continue;
        }
        const std::string strName = c.pszName;
        const uint32_t dwExpected = strName == "Port" ? 4 : strName == "AutoConnect" ? 1 : c.dwValue;
        uint32_t dwValue = 12345;
        EXPECT_TRUE(reg.ReadDWord(c.pszName, dwValue));
        EXPECT_EQ(dwValue, dwExpected);
    }
}

// A locked-down kiosk: the user's file may not be written (no write permission bits, which stops root
// too) and the administrator's file presets two values. Every other value has its default in force for
// every store object of the process, though none could be written; once the file can be written
// again, the next store object writes them.
TEST(RegSkarn, DefaultsThatCannotBeWrittenAreInForceAllTheSame) {
    namespace fs = std::filesystem;
    CScopedHive hive;
    hive.WritePresetFile("REGEDIT4\n\n" + kSection +
                         "\"Port\"=dword:00000004\n\"AutoConnect\"=dword:00000001\n");
    hive.WriteUserFile("REGEDIT4\n");
    fs::permissions(hive.UserFile(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    CRegSkarn mainStore;
    {
        SCOPED_TRACE("the first store object");
        ExpectDefaultsAndPresets(mainStore);
    }
    {
        SCOPED_TRACE("a later store object");
        CRegSkarn reg;
        ExpectDefaultsAndPresets(reg);
        EXPECT_TRUE(reg.SetMaxChar(100)) << "the value in force: nothing to write";
        EXPECT_FALSE(reg.SetMaxChar(50));
    }
    EXPECT_EQ(hive.ReadUserFile(), "REGEDIT4\n");
    EXPECT_EQ(ReadFile(hive.PresetFile()).find("BaudRate"), std::string::npos);

    fs::permissions(hive.UserFile(), fs::perms::owner_read | fs::perms::owner_write);
    { CRegSkarn reg; }
    const RegFileData file = ParseRegFile(hive.ReadUserFile());
    const RegKeyData* pKey = file.FindKey(MachineKeyPath(kSkarnKey));
    ASSERT_NE(pKey, nullptr);
    EXPECT_EQ(pKey->values.size(), 20u) << "every default, and no preset";
    EXPECT_EQ(pKey->Find("Port"), nullptr);
    ASSERT_NE(pKey->Find("Redundanz"), nullptr);
    EXPECT_EQ(*pKey->Find("Redundanz"), (RegValue{kRegDWord, {1, 0, 0, 0}}));
    ExpectDefaultsAndPresets(mainStore);
}

// The settings sheet reads every value when it opens and sets every value at OK. Only what the user
// set differently from the value in force reaches the user's file, so an administrator's later change
// of a preset still reaches the user.
TEST(RegSkarn, ASetOfTheValueInForceLeavesAPresetToItsAdministrator) {
    CScopedHive hive;
    auto writePreset = [&](uint32_t dwPort) {
        char szLine[64];
        std::snprintf(szLine, sizeof szLine, "\"Port\"=dword:%08x\n", dwPort);
        hive.WritePresetFile("REGEDIT4\n\n" + kSection + szLine);
    };
    auto portInUserFile = [&]() -> std::optional<RegValue> {
        const RegFileData file = ParseRegFile(hive.ReadUserFile());
        const RegKeyData* pKey = file.FindKey(MachineKeyPath(kSkarnKey));
        const RegValue* pValue = pKey ? pKey->Find("Port") : nullptr;
        return pValue ? std::optional(*pValue) : std::nullopt;
    };
    auto portInForce = [] {
        uint32_t dwPort = 0;
        EXPECT_TRUE(CRegSkarn().GetPort(dwPort));
        return dwPort;
    };
    writePreset(5);
    {
        CRegSkarn reg;  // the sheet opens, and OK sets every value as it was read
        for (const DefaultCase& c : kDefaultValues) {
            if (c.bText) {
                std::string strValue;
                reg.ReadString(c.pszName, strValue);
                EXPECT_TRUE(reg.WriteString(c.pszName, strValue)) << c.pszName;
            } else {
                uint32_t dwValue = 0;
                reg.ReadDWord(c.pszName, dwValue);
                EXPECT_TRUE(reg.WriteDWord(c.pszName, dwValue)) << c.pszName;
            }
        }
    }
    EXPECT_EQ(portInUserFile(), std::nullopt);
    EXPECT_EQ(portInForce(), 5u);

    writePreset(7);
    EXPECT_EQ(portInForce(), 7u);

    EXPECT_TRUE(CRegSkarn().SetPort(9));
    EXPECT_EQ(portInUserFile(), (RegValue{kRegDWord, {9, 0, 0, 0}}));
    EXPECT_EQ(portInForce(), 9u);

    writePreset(9);  // the user's own value, set again, stays the user's
    EXPECT_TRUE(CRegSkarn().SetPort(9));
    EXPECT_EQ(portInUserFile(), (RegValue{kRegDWord, {9, 0, 0, 0}}));
    writePreset(3);
    EXPECT_EQ(portInForce(), 9u);
}

}  // namespace
