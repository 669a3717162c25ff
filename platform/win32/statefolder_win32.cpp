/*
 * Builds the UTF-8 path of a named state file in the Skarn folder under the user's local
 * application data, creating that folder when needed; a failure gives an empty string and, if the
 * caller passed pError, the cause.
 */
#include "platform/statefolder.h"

#include "platform/stdiofile.h"
#include "resources/widetext_win32.h"
#include "resources/winapi_win32.h"
// The shell's headers after <windows.h>.
#include <knownfolders.h>
#include <shlobj.h>

std::string StateFilePath(const std::string& strName, CFileException* pError) {
    PWSTR pszFolder = nullptr;
    std::wstring strFolder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &pszFolder)))
        strFolder = pszFolder;
    ::CoTaskMemFree(pszFolder);
    if (strFolder.empty()) {
        if (pError)
            *pError = CFileException(CFileException::badPath, ERROR_PATH_NOT_FOUND,
                                     "%LOCALAPPDATA%\\Skarn\\" + strName);
        return {};
    }
    strFolder += L"\\Skarn";
    if (!::CreateDirectoryW(strFolder.c_str(), nullptr)) {
        // Read before GetFileAttributesW, which may overwrite it. A folder that is there already
        // counts as success, but a plain file of that name fails with ERROR_ALREADY_EXISTS.
        const DWORD dwError = ::GetLastError();
        const DWORD dwAttributes = ::GetFileAttributesW(strFolder.c_str());
        if (dwError != ERROR_ALREADY_EXISTS || dwAttributes == INVALID_FILE_ATTRIBUTES ||
            !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            const std::string strPath = NarrowToUtf8(strFolder) + "\\" + strName;
            if (pError)
                *pError = CFileException(CFileException::CauseFromErrno(static_cast<int>(dwError), true),
                                         static_cast<long>(dwError), strPath);
            return {};
        }
    }
    // Only the folder is sure to exist here; the file itself is neither opened nor created.
    return NarrowToUtf8(strFolder) + "\\" + strName;
}
