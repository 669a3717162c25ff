// One instance per session, with real processes: this test program started again as a child that
// claims the instance as skarn.exe does at its start, and tells in a file how it started.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "resources/widetext_win32.h"
#include "tests/win32/winsupport.h"

namespace {

namespace fs = std::filesystem;

std::string ReadLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A child claiming the instance, started without waiting for it; ended with the object.
class CInstanceChild {
public:
    CInstanceChild(const std::string& strName, const fs::path& file) {
        wchar_t szExe[MAX_PATH] = L"";
        ::GetModuleFileNameW(nullptr, szExe, MAX_PATH);
        std::wstring strCommand = L"\"" + std::wstring(szExe) + L"\" --child instance \"" +
                                  WidenUtf8(strName) + L"\" \"" + file.wstring() + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        m_bStarted = ::CreateProcessW(nullptr, strCommand.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &si, &m_process);
    }
    ~CInstanceChild() {
        if (!m_bStarted)
            return;
        Kill();
        ::CloseHandle(m_process.hThread);
        ::CloseHandle(m_process.hProcess);
    }
    bool Started() const { return m_bStarted; }
    void Kill() {
        ::TerminateProcess(m_process.hProcess, 99);
        ::WaitForSingleObject(m_process.hProcess, 10000);
    }
    // Its exit code once it has ended by itself, or -1 when it has not.
    long WaitForEnd() {
        if (::WaitForSingleObject(m_process.hProcess, 30000) != WAIT_OBJECT_0)
            return -1;
        DWORD dwCode = 0;
        ::GetExitCodeProcess(m_process.hProcess, &dwCode);
        return static_cast<long>(dwCode);
    }

private:
    bool m_bStarted = false;
    PROCESS_INFORMATION m_process{};
};

class SingleInstance : public testing::Test {
protected:
    SingleInstance() {
        wchar_t szTemp[MAX_PATH] = L"";
        ::GetTempPathW(MAX_PATH, szTemp);
        m_dir = fs::path(szTemp) / ("skarn-instance-" + std::to_string(::GetCurrentProcessId()));
        fs::create_directories(m_dir);
        m_strName = "test-" + std::to_string(::GetCurrentProcessId());
    }
    ~SingleInstance() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path File(const char* pszName) const { return m_dir / pszName; }

    fs::path m_dir;
    std::string m_strName;
};

TEST_F(SingleInstance, ALaterStartHasTheFirstShowItsWindowAndEnds) {
    CInstanceChild first(m_strName, File("first"));
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitUntil([&] { return ReadLines(File("first")) == "first\n"; }, std::chrono::seconds(30)));
    CInstanceChild later(m_strName, File("later"));
    EXPECT_EQ(later.WaitForEnd(), 0);
    EXPECT_EQ(ReadLines(File("later")), "signalled\n");
    // The later start ends only once the first has answered, after showing its window.
    EXPECT_EQ(ReadLines(File("first")), "first\nshown\n");
}

// A first that was killed holds nothing: the next start is the first.
TEST_F(SingleInstance, AKilledFirstLeavesTheInstanceToTheNextStart) {
    {
        CInstanceChild killed(m_strName, File("killed"));
        ASSERT_TRUE(
            WaitUntil([&] { return ReadLines(File("killed")) == "first\n"; }, std::chrono::seconds(30)));
        killed.Kill();
    }
    CInstanceChild next(m_strName, File("next"));
    ASSERT_TRUE(WaitUntil([&] { return ReadLines(File("next")) == "first\n"; }, std::chrono::seconds(30)));
    CInstanceChild later(m_strName, File("later"));
    EXPECT_EQ(later.WaitForEnd(), 0);
    EXPECT_EQ(ReadLines(File("next")), "first\nshown\n");
}

}  // namespace
