#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/stdiofile.h"

namespace {

// The name with the working folder before it when it is relative: the file the open reaches, as the
// user needs it named in a message, and the one a later reopen finds whatever folder the program is in.
std::string FullPath(const std::string& strPath) {
    if (strPath.empty() || strPath.front() == '/')
        return strPath;
    char szFolder[PATH_MAX];
    if (!::getcwd(szFolder, sizeof szFolder))
        return strPath;
    std::string strFull = szFolder;
    if (strFull.back() != '/')
        strFull += '/';
    return strFull + strPath;
}

}  // namespace

int CFileException::CauseFromErrno(int nErrno, bool bCreating) {
    switch (nErrno) {
        case 0:
            return none;
        case ENOENT:
            return bCreating ? badPath : fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return badPath;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return accessDenied;
        case EMFILE:
        case ENFILE:
            return tooManyOpenFiles;
        case EBADF:
            return invalidFile;
        case ESPIPE:
            return badSeek;
        case EIO:
        case ENXIO:
        case ENODEV:
            return hardIO;
        case ETXTBSY:
        case EBUSY:
            return sharingViolation;
        case EAGAIN:
        case EDEADLK:
        case ENOLCK:
            return lockViolation;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return diskFull;
        default:
            return genericException;
    }
}

CStdioFile::~CStdioFile() {
    try {
        Close();
    } catch (const CFileException&) {
    }
}

bool CStdioFile::Open(const std::string& strName, unsigned nOpenFlags, CFileException* pError) {
    try {
        Close();
    } catch (const CFileException&) {
    }
    const std::string strPath = FullPath(strName);
    // Not blocking: a name that leads to a pipe without a reader fails instead of hanging.
    int nFlags = O_CLOEXEC | O_NONBLOCK | ((nOpenFlags & modeWrite) ? O_WRONLY | O_APPEND : O_RDONLY);
    const bool bCreating = (nOpenFlags & modeCreate) != 0;
    if (bCreating)
        nFlags |= O_CREAT;
    const int fd = OpenLocked(strPath, nFlags, bCreating && !(nOpenFlags & modeNoTruncate));
    if (fd < 0) {
        const int nErrno = errno;
        if (pError)
            *pError = CFileException(CFileException::CauseFromErrno(nErrno, bCreating), nErrno, strPath);
        return false;
    }
    m_fd = fd;
    m_strPath = strPath;
    RememberIdentity();
    return true;
}

void CStdioFile::RememberIdentity() {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        st = {};
    m_nDevice = st.st_dev;
    m_nInode = st.st_ino;
}

int CStdioFile::OpenLocked(const std::string& strPath, int nFlags, bool bTruncate) {
    const int fd = ::open(strPath.c_str(), nFlags, 0666);
    if (fd < 0)
        return -1;
    int nErrno = 0;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Another writer holds the file; a file system without locks lets us write alone as before.
        if (errno == EWOULDBLOCK)
            nErrno = EBUSY;
        else if (errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL)
            nErrno = errno;
    }
    struct stat st {};
    if (nErrno == 0 && bTruncate && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0)
        nErrno = errno;
    if (nErrno != 0) {
        ::close(fd);
        errno = nErrno;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void CStdioFile::WriteString(std::string_view str) {
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_strPath);
    AppendTextMode(m_strBuffer, str);
}

void CStdioFile::Flush() {
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_strPath);
    if (m_strBuffer.empty())
        return;
    std::string_view rest = m_strBuffer;
    while (!rest.empty()) {
        const ssize_t n = ::write(m_fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int nErrno = n < 0 ? errno : ENOSPC;
            // Part of it is in the file, at its end: take it back, so that no torn text is left to be
            // joined with the next one.
            const auto nWritten = static_cast<off_t>(m_strBuffer.size() - rest.size());
            struct stat st {};
            if (nWritten > 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= nWritten)
                (void)!::ftruncate(m_fd, st.st_size - nWritten);
            m_strBuffer.clear();  // dropped: one failure is reported once
            Throw(nErrno);
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
    m_strBuffer.clear();  // keeps its room for the next record
}

CStdioFile::Move CStdioFile::ReopenIfMoved() {
    if (m_fd < 0)
        return Move::none;
    struct stat stNamed {};
    if (::stat(m_strPath.c_str(), &stNamed) == 0 && stNamed.st_dev == m_nDevice && stNamed.st_ino == m_nInode)
        return Move::none;
    struct stat stOpen {};
    const Move move = ::fstat(m_fd, &stOpen) == 0 && stOpen.st_nlink == 0 ? Move::removed : Move::renamed;
    const int fd = OpenLocked(m_strPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, false);
    if (fd < 0)
        Throw(errno, true);
    ::close(m_fd);
    m_fd = fd;
    RememberIdentity();
    return move;
}

void CStdioFile::Sync() {
    if (m_fd < 0)
        return;
    while (::fdatasync(m_fd) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EINVAL || errno == EROFS)
            return;  // a device or a pipe: nothing to keep
        Throw(errno);
    }
}

uint64_t CStdioFile::SeekToEnd() {
    Flush();
    const off_t pos = ::lseek(m_fd, 0, SEEK_END);
    if (pos < 0)
        Throw(errno);
    return static_cast<uint64_t>(pos);
}

void CStdioFile::Close() {
    if (m_fd < 0)
        return;
    int nErrno = 0;
    try {
        Flush();
    } catch (const CFileException& e) {
        nErrno = static_cast<int>(e.m_lOsError);
    }
    if (::close(m_fd) != 0 && nErrno == 0)
        nErrno = errno;
    m_fd = -1;
    m_strBuffer.clear();
    if (nErrno != 0)
        Throw(nErrno);
}

void CStdioFile::Throw(int nErrno, bool bCreating) const {
    throw CFileException(CFileException::CauseFromErrno(nErrno, bCreating), nErrno, m_strPath);
}
