// The shared test helpers on Windows: a scoped hive is a pair of private registry keys that stand in
// for HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER (RegOverridePredefKey), so that no test touches the
// machine's settings; the headless owner is the one of the Linux tests.

#include "resources/winapi_win32.h"

#include <aclapi.h>
#include <sddl.h>

#include <atomic>

#include "resources/resourcedata.h"
#include "resources/widetext_win32.h"
#include "tests/testsupport.h"
#include "tests/win32/winsupport.h"

namespace fs = std::filesystem;

namespace {

// Every hive lives below this key of the real HKEY_CURRENT_USER, so no rights to the machine's
// keys are needed to make one.
constexpr const wchar_t* kScopedHivesKey = L"Software\\Fennrake\\SkarnTests\\";

std::wstring RootPath(const std::string& strName, const wchar_t* pszRoot) {
    return kScopedHivesKey + WidenUtf8(strName) + L"\\" + pszRoot;
}

// HKEY_CURRENT_USER must still be the real one when another root is redirected, because only
// hPredefined is reset here before the path is opened.
void Override(HKEY hPredefined, const std::wstring& strPath) {
    HKEY hKey = nullptr;
    ::RegOverridePredefKey(hPredefined, nullptr);  // the path is below the real HKEY_CURRENT_USER
    ::RegCreateKeyExW(HKEY_CURRENT_USER, strPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                      nullptr);
    ::RegOverridePredefKey(hPredefined, hKey);
    ::RegCloseKey(hKey);
}

}  // namespace

// The process id keeps parallel test programs apart and the counter keeps calls apart: process
// 4242 gets skarn-test-4242-1, then skarn-test-4242-2. create_directory returns false for a folder
// left by an earlier run, and the next number is tried; other errors throw, so the loop does not
// spin on them.
fs::path MakeTempDir() {
    static std::atomic<unsigned> nCount{0};
    for (;;) {
        const fs::path dir =
            fs::temp_directory_path() /
            ("skarn-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++nCount));
        if (fs::create_directory(dir))
            return dir;
    }
}

CScopedHive::CScopedHive() : m_dir(MakeTempDir()) {
    AttachScopedHive(ScopedHiveName(*this));
}

// Both roots must be restored first: the path to delete is below the real HKEY_CURRENT_USER and
// would not be found through the redirected one.
CScopedHive::~CScopedHive() {
    ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, (kScopedHivesKey + WidenUtf8(ScopedHiveName(*this))).c_str());
    std::error_code ec;
    fs::remove_all(m_dir, ec);
}

std::string ScopedHiveName(const CScopedHive& hive) {
    return hive.Dir().filename().string();
}

std::wstring ScopedRootPath(const CScopedHive& hive, const wchar_t* pszRoot) {
    return RootPath(ScopedHiveName(hive), pszRoot);
}

// The order matters: with HKEY_CURRENT_USER redirected first, the Machine key would be created
// inside the User key.
void AttachScopedHive(const std::string& strName) {
    Override(HKEY_LOCAL_MACHINE, RootPath(strName, L"Machine"));
    Override(HKEY_CURRENT_USER, RootPath(strName, L"User"));
}

// The P in the descriptor keeps the parent's entries from being inherited, which could grant
// writing again.
void MakeReadOnly(HKEY hRoot, const std::wstring& strPath) {
    HKEY hKey = nullptr;
    ::RegCreateKeyExW(hRoot, strPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
    PSECURITY_DESCRIPTOR pSd = nullptr;
    // Everyone may read the key, delete it and change this again; nobody may set a value or add a key.
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KRSDWD;;;WD)", SDDL_REVISION_1, &pSd,
                                                           nullptr);
    ::RegSetKeySecurity(hKey, DACL_SECURITY_INFORMATION, pSd);
    ::LocalFree(pSd);
    ::RegCloseKey(hKey);
}

// The hive is not used, but one must be alive: its redirection is what keeps these two calls off
// the real roots.
void MakeSettingsUnwritable(const CScopedHive&) {
    MakeReadOnly(HKEY_LOCAL_MACHINE, L"Software\\Fennrake\\Skarn");
    MakeReadOnly(HKEY_CURRENT_USER, L"Software\\Fennrake\\Skarn");
}

int RunChild(const std::vector<std::string>& args) {
    wchar_t szExe[MAX_PATH] = L"";
    ::GetModuleFileNameW(nullptr, szExe, MAX_PATH);
    // CreateProcessW may write into the command line, so it is built in a string of its own and
    // passed as data().
    std::wstring strCommand = L"\"" + std::wstring(szExe) + L"\" --child";
    for (const std::string& strArg : args)
        strCommand += L" \"" + WidenUtf8(strArg) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, strCommand.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    ::WaitForSingleObject(pi.hProcess, 60000);
    DWORD dwCode = static_cast<DWORD>(-1);
    ::GetExitCodeProcess(pi.hProcess, &dwCode);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return static_cast<int>(dwCode);
}

std::vector<std::string> ChildArguments(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) != "--child")
        return {};
    return std::vector<std::string>(argv + 2, argv + argc);
}

// A FILETIME counts 100 ns steps in two 32-bit halves. The high half is widened before the shift;
// a low half of 25,000,000 alone gives 2.5 seconds.
double ProcessCpuSeconds() {
    FILETIME creation, exit, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &creation, &exit, &kernel, &user);
    auto seconds = [](const FILETIME& ft) {
        return (static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// Wine's ntdll exports this function and the one of Windows does not.
bool UnderWine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}
