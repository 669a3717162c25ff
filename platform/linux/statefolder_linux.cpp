/*
 * Finds where the program keeps a state file and makes the folders leading to it, but not the
 * file. The base is XDG_STATE_HOME, else .local/state in the home folder. On failure the path is
 * empty and the error, if asked for, names the file wanted.
 */
#include "platform/statefolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/stdiofile.h"

namespace {

std::string HomeFolder() {
    // An unset or relative HOME falls back to the user database; empty when that has none either.
    if (const char* pszHome = std::getenv("HOME"); pszHome && *pszHome == '/')
        return pszHome;
    const passwd* pUser = ::getpwuid(::getuid());
    return pUser && pUser->pw_dir ? pUser->pw_dir : "";
}

// Makes the folder and every missing one above it, for this user alone; 0 or the error number.
int MakeFolders(const std::string& strFolder) {
    // The search starts behind the leading slash: "/a/b" makes "/a", then "/a/b" when no further
    // slash is found.
    for (size_t nEnd = strFolder.find('/', 1);; nEnd = strFolder.find('/', nEnd + 1)) {
        const std::string strPart = strFolder.substr(0, nEnd);
        if (::mkdir(strPart.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (nEnd == std::string::npos)
            break;
    }
    // An existing plain file also gives EEXIST above, so the last part is checked to be a folder.
    struct stat st {};
    if (::stat(strFolder.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace

std::string StateFilePath(const std::string& strName, CFileException* pError) {
    std::string strFolder;
    // A relative value is to be ignored.
    if (const char* pszState = std::getenv("XDG_STATE_HOME"); pszState && *pszState == '/')
        strFolder = pszState;
    else if (const std::string strHome = HomeFolder(); !strHome.empty())
        strFolder = strHome + "/.local/state";
    else {
        if (pError)
            *pError = CFileException(CFileException::badPath, ENOENT, "~/.local/state/skarn/" + strName);
        return {};
    }
    strFolder += "/skarn";
    if (const int nErrno = MakeFolders(strFolder); nErrno != 0) {
        if (pError)
            *pError = CFileException(CFileException::CauseFromErrno(nErrno, true), nErrno,
                                     strFolder + "/" + strName);
        return {};
    }
    return strFolder + "/" + strName;
}
