#pragma once
// Helpers of the Windows tests, which run under Wine: the registry roots of a scoped hive, a test
// program's child processes, the process's processor time, and waiting for a condition.

#include <chrono>
#include <string>
#include <vector>

#include "resources/winapi_win32.h"

class CScopedHive;

// The private registry key that stands in for HKEY_LOCAL_MACHINE (root "Machine") or
// HKEY_CURRENT_USER (root "User") while a CScopedHive lives, below the real HKEY_CURRENT_USER.
std::wstring ScopedRootPath(const CScopedHive& hive, const wchar_t* pszRoot);
// Points HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER of this process at a scoped hive's private keys,
// by its name, for a child process of a test.
void AttachScopedHive(const std::string& strName);
std::string ScopedHiveName(const CScopedHive& hive);

// Lets a key be read (and deleted) but not written, as HKEY_LOCAL_MACHINE is for a standard user.
// The key is created when missing.
void MakeReadOnly(HKEY hRoot, const std::wstring& strPath);

// Runs this test program again with the arguments; its exit code, or -1 when it could not run.
int RunChild(const std::vector<std::string>& args);
// The arguments after "--child", when the program was started as a child; else empty.
std::vector<std::string> ChildArguments(int argc, char** argv);

// This process's processor time (user and kernel) in seconds.
double ProcessCpuSeconds();

// Whether the program runs under Wine.
bool UnderWine();

// Waits for cond to hold, checking every few milliseconds; false when timeout passed first.
template <typename Cond>
bool WaitUntil(Cond cond, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::Sleep(5);
    }
    return true;
}
