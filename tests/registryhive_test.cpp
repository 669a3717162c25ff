// Several processes on one hive: writes under the file lock, atomic replacement.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "settings/regeditfile.h"
#include "settings/registryhive.h"
#include "settings/regskarn.h"
#include "tests/testsupport.h"

namespace {

// Runs body in a child process; the child ends with 0 when body returns true.
pid_t Spawn(const std::function<bool()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body() ? 0 : 1);
    return pid;
}

int WaitExit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RegistryHive, TwoProcessesWritingAtOnceLoseNoValue) {
    CScopedHive hive;
    { CRegSkarn reg; }
    constexpr int kValues = 40;
    auto writer = [](const char* pszPrefix) {
        return [pszPrefix] {
            CRegistry reg(kSkarnKey);
            for (int i = 0; i < kValues; ++i) {
                if (!reg.WriteDWord((std::string(pszPrefix) + std::to_string(i)).c_str(),
                                    static_cast<uint32_t>(i)))
                    return false;
            }
            return true;
        };
    };
    const pid_t a = Spawn(writer("A")), b = Spawn(writer("B"));
    EXPECT_EQ(WaitExit(a), 0);
    EXPECT_EQ(WaitExit(b), 0);

    CRegistry reg(kSkarnKey);
    for (int i = 0; i < kValues; ++i) {
        for (const char* pszPrefix : {"A", "B"}) {
            uint32_t dw = 999;
            EXPECT_TRUE(reg.ReadDWord((pszPrefix + std::to_string(i)).c_str(), dw)) << pszPrefix << i;
            EXPECT_EQ(dw, static_cast<uint32_t>(i));
        }
    }
    uint32_t dwBaud = 0;  // and the values that were there before
    EXPECT_TRUE(reg.ReadDWord("BaudRate", dwBaud));
    EXPECT_EQ(dwBaud, 9600u);
}

TEST(RegistryHive, AProcessKilledWhileWritingLeavesAWholeFile) {
    CScopedHive hive;
    { CRegSkarn reg; }
    for (int round = 0; round < 5; ++round) {
        const pid_t pid = Spawn([] {
            CRegistry reg(kSkarnKey);
            for (uint32_t i = 0;; ++i)
                reg.WriteDWord(("Counter" + std::to_string(i % 50)).c_str(), i);
            return true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + 17 * round));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);

        const RegFileData file = ParseRegFile(hive.ReadUserFile());
        EXPECT_FALSE(file.bDamaged) << "round " << round;
        const RegKeyData* pKey = file.FindKey(MachineKeyPath(kSkarnKey));
        ASSERT_NE(pKey, nullptr);
        EXPECT_NE(pKey->Find("AutoConnect"), nullptr);  // the last default is still there
    }
}

// A read that fails (here for want of file descriptors) must not pass for an empty file: the next
// store object would then write every default over the user's values.
TEST(RegistryHive, AFileThatCouldNotBeReadIsNeverWrittenOver) {
    CScopedHive hive;
    {
        CRegSkarn reg;
        reg.SetBaudRate(57600);
    }
    EXPECT_EQ(WaitExit(Spawn([&] {
                  CRegSkarn reg;
                  // Another program changes the file.
                  std::string strText = hive.ReadUserFile();
                  const std::string strPort = "\"Port\"=dword:00000001";
                  strText.replace(strText.find(strPort), strPort.size(), "\"Port\"=dword:00000007");
                  WriteFile(hive.UserFile(), strText);
                  rlimit limit{};
                  ::getrlimit(RLIMIT_NOFILE, &limit);
                  const rlimit saved = limit;
                  const int nNext = ::dup(0);
                  ::close(nNext);
                  limit.rlim_cur = static_cast<rlim_t>(nNext);  // no descriptor left to open the file
                  ::setrlimit(RLIMIT_NOFILE, &limit);
                  uint32_t dw = 0;
                  reg.GetAutoConnect(dw);
                  ::setrlimit(RLIMIT_NOFILE, &saved);
                  CRegSkarn after;
                  return true;
              })),
              0);
    CRegSkarn reg;
    uint32_t dwBaud = 0, dwPort = 0;
    EXPECT_TRUE(reg.GetBaudRate(dwBaud));
    EXPECT_TRUE(reg.GetPort(dwPort));
    EXPECT_EQ(dwBaud, 57600u);
    EXPECT_EQ(dwPort, 7u);
}

// A registry.reg that is a link, to a file shared with others, is written through the link: the
// link stays, the file it names gets the value (and keeps its permissions), no temporary file remains.
TEST(RegistryHive, ALinkedFileIsWrittenThroughItsLink) {
    namespace fs = std::filesystem;
    struct Case {
        const char* pszName;
        bool bTargetExists;
        // Links the user's file to the target; the target is <dir>/shared/registry.reg.
        std::function<void(const fs::path& user, const fs::path& target)> link;
    };
    const Case cases[] = {
        {"relative link", true,
         [](const fs::path& user, const fs::path&) {
             fs::create_symlink("../../shared/registry.reg", user);
         }},
        {"absolute link", true,
         [](const fs::path& user, const fs::path& target) { fs::create_symlink(target, user); }},
        {"link to a link", true,
         [](const fs::path& user, const fs::path& target) {
             fs::create_symlink(target, user.parent_path() / "middle.reg");
             fs::create_symlink("middle.reg", user);
         }},
        {"link to a file not yet there", false,
         [](const fs::path& user, const fs::path& target) { fs::create_symlink(target, user); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CScopedHive hive;
        const fs::path target = hive.Dir() / "shared/registry.reg";
        fs::create_directories(target.parent_path());
        fs::create_directories(hive.UserFile().parent_path());
        if (c.bTargetExists) {
            WriteFile(target,
                      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Fennrake\\Skarn]\n"
                      "\"BaudRate\"=dword:0000e100\n");
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::group_write | fs::perms::others_read);
        }
        c.link(hive.UserFile(), target);
        {
            CRegSkarn reg;
            EXPECT_TRUE(reg.SetPort(9));
        }
        EXPECT_TRUE(fs::is_symlink(hive.UserFile()));
        const RegFileData file = ParseRegFile(ReadFile(target));
        const RegKeyData* pKey = file.FindKey(MachineKeyPath(kSkarnKey));
        ASSERT_NE(pKey, nullptr);
        EXPECT_EQ(pKey->values.size(), 22u);
        ASSERT_NE(pKey->Find("Port"), nullptr);
        EXPECT_EQ(*pKey->Find("Port"), (RegValue{kRegDWord, {9, 0, 0, 0}}));
        ASSERT_NE(pKey->Find("BaudRate"), nullptr);
        EXPECT_EQ(pKey->Find("BaudRate")->data[1], c.bTargetExists ? 0xe1 : 0x25);
        EXPECT_EQ(fs::status(target).permissions(), c.bTargetExists ? fs::perms(0664) : fs::perms(0600));
        for (const fs::path& dir : {target.parent_path(), hive.UserFile().parent_path()}) {
            for (const auto& entry : fs::directory_iterator(dir))
                EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
        }
    }
}

TEST(RegistryHive, AnotherProcessSeesAWriteAtItsNextRead) {
    CScopedHive hive;
    CRegSkarn reg;
    uint32_t dwPort = 0;
    EXPECT_TRUE(reg.GetPort(dwPort));
    EXPECT_EQ(WaitExit(Spawn([] { return CRegSkarn().SetPort(17); })), 0);
    EXPECT_TRUE(reg.GetPort(dwPort));
    EXPECT_EQ(dwPort, 17u);
}

// A hive of many values, in the user's file and a preset: each reads back as it was written, each
// name is listed once, and a write keeps them all.
TEST(RegistryHive, AHiveOfManyValuesReadsBackWhole) {
    constexpr int kValues = 20000;
    CScopedHive hive;
    std::string strUser = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Fennrake\\Skarn\\Ports]\n";
    std::string strPreset = strUser;
    for (int i = 0; i < kValues; ++i) {
        // Every third value is also preset, with another device: the user's wins.
        strUser += "\"COM" + std::to_string(i) + "\"=\"/dev/user" + std::to_string(i) + "\"\n";
        if (i % 3 == 0)
            strPreset += "\"com" + std::to_string(i) + "\"=\"/dev/preset" + std::to_string(i) + "\"\n";
        else if (i % 3 == 1)
            strPreset += "\"Extra" + std::to_string(i) + "\"=dword:" + std::string(8, '0') + "\n";
    }
    hive.WriteUserFile(strUser);
    hive.WritePresetFile(strPreset);

    CRegistry ports(kSkarnPortsKey);
    EXPECT_TRUE(ports.WriteString("COM1", "/dev/changed"));
    for (int i = 0; i < kValues; ++i) {
        std::string strValue;
        EXPECT_TRUE(ports.ReadString(("COM" + std::to_string(i)).c_str(), strValue)) << i;
        EXPECT_EQ(strValue, i == 1 ? "/dev/changed" : "/dev/user" + std::to_string(i));
    }
    const std::vector<std::string> names = CRegistryHive::Machine()->ValueNames(kSkarnPortsKey);
    EXPECT_EQ(names.size(), static_cast<size_t>(kValues + (kValues + 1) / 3));
    EXPECT_EQ(names.front(), "COM0");
    EXPECT_EQ(names.back(), "Extra" + std::to_string(kValues - 2 - (kValues - 2) % 3 + 1));
}

}  // namespace
