/*
 * Buffers text for a POSIX file descriptor, turning each line feed into CR LF. WriteString gathers
 * bytes in m_strBuffer, and Flush writes them out when the buffer fills, before SeekToEnd moves
 * and when Close runs. Open reports failure by its return value and pError; the later calls throw
 * CFileException with the errno and its cause. A negative m_fd means closed: writing, seeking and
 * flushing then throw EBADF, while Close does nothing.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/stdiofile.h"

namespace {

constexpr size_t kBufferSize = 4096;

}  // namespace

int CFileException::CauseFromErrno(int nErrno, bool bCreating) {
    switch (nErrno) {
        case 0:
            return none;
        case ENOENT:
            // With O_CREAT a missing file is no error, so ENOENT then points to a missing
            // directory on the path.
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
    // An exception leaving the destructor would end the program; call Close first to learn of a
    // failed last write.
    try {
        Close();
    } catch (const CFileException&) {
    }
}

bool CStdioFile::Open(const std::string& strPath, unsigned nOpenFlags, CFileException* pError) {
    try {
        Close();
    } catch (const CFileException&) {
    }
    // Not blocking: a name that leads to a pipe without a reader fails instead of hanging.
    int nFlags = O_CLOEXEC | O_NONBLOCK | ((nOpenFlags & modeWrite) ? O_WRONLY : O_RDONLY);
    const bool bCreating = (nOpenFlags & modeCreate) != 0;
    if (bCreating) {
        nFlags |= O_CREAT;
        if (!(nOpenFlags & modeNoTruncate))
            nFlags |= O_TRUNC;
    }
    const int fd = ::open(strPath.c_str(), nFlags, 0666);
    if (fd < 0) {
        const int nErrno = errno;
        if (pError)
            *pError = CFileException(CFileException::CauseFromErrno(nErrno, bCreating), nErrno, strPath);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
    m_strPath = strPath;
    m_strBuffer.reserve(kBufferSize + 2);
    return true;
}

void CStdioFile::WriteString(std::string_view str) {
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_strPath);
    for (char c : str) {
        if (c == '\n')
            m_strBuffer += '\r';
        m_strBuffer += c;
        // Tested after the append, so a line feed at 4095 bytes makes 4097 before the flush; the
        // two bytes reserved beyond kBufferSize cover this.
        if (m_strBuffer.size() >= kBufferSize)
            Flush();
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
        // Kept until the descriptor is closed; it outranks an error from close.
        nErrno = static_cast<int>(e.m_lOsError);
    }
    if (::close(m_fd) != 0 && nErrno == 0)
        nErrno = errno;
    // Reset before throwing, so that a second Close cannot close a reused descriptor number.
    m_fd = -1;
    m_strBuffer.clear();
    if (nErrno != 0)
        Throw(nErrno);
}

// Writes out the buffer. On failure what was buffered is dropped, so one error is reported once.
void CStdioFile::Flush() {
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_strPath);
    // A view into m_strBuffer, which must stay unchanged until the loop ends; a short write just
    // advances it.
    std::string_view rest = m_strBuffer;
    while (!rest.empty()) {
        const ssize_t n = ::write(m_fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so it is reported as diskFull.
            const int nErrno = n < 0 ? errno : ENOSPC;
            m_strBuffer.clear();
            Throw(nErrno);
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
    m_strBuffer.clear();
}

void CStdioFile::Throw(int nErrno, bool bCreating) const {
    throw CFileException(CFileException::CauseFromErrno(nErrno, bCreating), nErrno, m_strPath);
}
