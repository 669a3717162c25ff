// uninstall.exe: the uninstaller in Skarn's folder, which waits for the uninstallation it starts.
//
// The uninstallation itself is the installer's uninstaller, uninstall-core.exe beside this program.
// Run from the folder it removes, it would copy itself to %TEMP%, start the copy and end at once, so
// that whoever ran it learns neither when the removal is done nor whether it failed. This program
// does that copy itself, runs it on the folder (its arguments, then _?=FOLDER, which makes it work
// there without copying itself again), waits for its end, deletes the copy and ends with the copy's
// exit code: 0 removed, 2 a running Skarn stopped it (nothing removed), 1 cancelled. It ends with 1
// too, after saying so (unless silent, /S), when it cannot start the uninstallation.
//
// It runs with an administrator's rights (its manifest), as the uninstallation it starts must.

#include <windows.h>

#include <string>

namespace {

const wchar_t kCoreName[] = L"uninstall-core.exe";

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD cch = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (cch == 0)
            return {};
        if (cch < path.size()) {
            path.resize(cch);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring FolderOf(const std::wstring& strPath) {
    const size_t nSlash = strPath.find_last_of(L"\\/");
    return nSlash == std::wstring::npos ? std::wstring() : strPath.substr(0, nSlash);
}

// The arguments of this program's command line: what follows its own (maybe quoted) name.
std::wstring Arguments() {
    const wchar_t* p = ::GetCommandLineW();
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"')
            ++p;
        if (*p)
            ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t')
            ++p;
    }
    while (*p == L' ' || *p == L'\t')
        ++p;
    return p;
}

bool IsSilent(const std::wstring& strArguments) {
    size_t nAt = 0;
    while ((nAt = strArguments.find(L"/S", nAt)) != std::wstring::npos) {
        const bool bStart = nAt == 0 || strArguments[nAt - 1] == L' ';
        const bool bEnd = nAt + 2 == strArguments.size() || strArguments[nAt + 2] == L' ';
        if (bStart && bEnd)
            return true;
        nAt += 2;
    }
    return false;
}

// Copies the core into a name of its own in %TEMP%; empty when that fails.
std::wstring CopyToTemp(const std::wstring& strCore) {
    std::wstring temp(MAX_PATH + 1, L'\0');
    const DWORD cch = ::GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    if (cch == 0 || cch > temp.size())
        return {};
    temp.resize(cch);
    for (DWORD n = ::GetCurrentProcessId(), nTries = 0; nTries < 100; ++n, ++nTries) {
        const std::wstring strCopy = temp + L"skarn-uninstall-" + std::to_wstring(n) + L".exe";
        if (::CopyFileW(strCore.c_str(), strCopy.c_str(), TRUE))
            return strCopy;
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}

// Runs the command line and waits for its end; its exit code, or -1 when it did not start.
long RunAndWait(std::wstring strCommandLine, const std::wstring& strProgram) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(strProgram.c_str(), strCommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &si, &pi))
        return -1;
    ::CloseHandle(pi.hThread);
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD dwCode = 1;
    ::GetExitCodeProcess(pi.hProcess, &dwCode);
    ::CloseHandle(pi.hProcess);
    return static_cast<long>(dwCode);
}

int Fail(bool bSilent, const std::wstring& strWhat, DWORD dwError) {
    if (!bSilent) {
        const std::wstring strText = strWhat + L" (error " + std::to_wstring(dwError) + L")";
        ::MessageBoxW(nullptr, strText.c_str(), L"Skarn", MB_OK | MB_ICONERROR);
    }
    return 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::wstring strArguments = Arguments();
    const bool bSilent = IsSilent(strArguments);
    const std::wstring strFolder = FolderOf(ModulePath());
    const std::wstring strCore = strFolder + L"\\" + kCoreName;
    const std::wstring strCopy = CopyToTemp(strCore);
    if (strCopy.empty())
        return Fail(bSilent, L"The uninstaller " + strCore + L" could not be copied to the temporary folder.",
                    ::GetLastError());
    // _?= must come last, its folder unquoted.
    std::wstring strCommandLine = L"\"" + strCopy + L"\"";
    if (!strArguments.empty())
        strCommandLine += L" " + strArguments;
    strCommandLine += L" _?=" + strFolder;
    const long nCode = RunAndWait(strCommandLine, strCopy);
    if (nCode < 0) {
        const DWORD dwError = ::GetLastError();
        ::DeleteFileW(strCopy.c_str());
        return Fail(bSilent, L"The uninstaller " + strCopy + L" could not be started.", dwError);
    }
    ::DeleteFileW(strCopy.c_str());
    return static_cast<int>(nCode);
}
