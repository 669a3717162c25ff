/*
 * Compares the process's current folder with the program's folder and the Windows folder, and on a
 * match moves the process to Documents. The result is read back from the system, so it names the
 * actual folder even when no move took place.
 */
#include "ui/win32/startfolder_win32.h"

#include "resources/winapi_win32.h"
// The shell's headers after <windows.h>.
#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

std::wstring CurrentFolder() {
    std::wstring str(MAX_PATH, L'\0');
    DWORD nLength = ::GetCurrentDirectoryW(static_cast<DWORD>(str.size()), str.data());
    // A result that fits is the length without the terminator; otherwise it is the size needed
    // including it, hence the second call. Failure gives 0 and so an empty string.
    if (nLength >= str.size()) {
        str.resize(nLength);
        nLength = ::GetCurrentDirectoryW(static_cast<DWORD>(str.size()), str.data());
    }
    str.resize(nLength);
    return str;
}

fs::path ProgramFolder() {
    std::wstring str(32768, L'\0');
    str.resize(::GetModuleFileNameW(nullptr, str.data(), static_cast<DWORD>(str.size())));
    return fs::path(str).parent_path();
}

fs::path WindowsFolder() {
    wchar_t szFolder[MAX_PATH] = L"";
    ::GetSystemWindowsDirectoryW(szFolder, MAX_PATH);
    return szFolder;
}

fs::path DocumentsFolder() {
    PWSTR pszFolder = nullptr;
    fs::path folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &pszFolder)))
        folder = pszFolder;
    ::CoTaskMemFree(pszFolder);
    return folder;
}

bool SameFolder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // Compares what the paths refer to on disk, not their spelling; an error counts as different.
    return !a.empty() && !b.empty() && fs::equivalent(a, b, ec);
}

// Whether the folder is the Windows folder or one inside it.
bool InWindowsFolder(const fs::path& folder) {
    const fs::path windows = WindowsFolder();
    for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
        if (SameFolder(p, windows))
            return true;
        if (p == p.parent_path())
            break;
    }
    return false;
}

}  // namespace

std::wstring ChooseStartFolder() {
    const fs::path current = CurrentFolder();
    if (SameFolder(current, ProgramFolder()) || InWindowsFolder(current)) {
        const fs::path documents = DocumentsFolder();
        if (!documents.empty())
            ::SetCurrentDirectoryW(documents.c_str());
    }
    return CurrentFolder();
}
