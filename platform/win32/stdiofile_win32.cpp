// The log file on Win32 files. The descriptor is the C runtime's, over the file's handle.
//
// A writer opens the file for writing and lets others only read it, rename it or delete it: a second
// writer is refused (a sharing violation), a reader and log rotation are not. Every write goes to the
// file's end as it is then (the offset 0xFFFFFFFF:FFFFFFFF), in one WriteFile. Error numbers here
// are Win32's (GetLastError), in CFileException::m_lOsError too.

#include <fcntl.h>
#include <io.h>

#include "platform/stdiofile.h"
#include "resources/widetext_win32.h"
#include "resources/winapi_win32.h"

namespace {

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

struct FileId {
    DWORD dwVolume = 0, dwIndexHigh = 0, dwIndexLow = 0;
    bool operator==(const FileId&) const = default;
};

bool IdOf(HANDLE hFile, FileId& id) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(hFile, &info))
        return false;
    id = FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

bool IsDeletePending(HANDLE hFile) {
    FILE_STANDARD_INFO info{};
    return ::GetFileInformationByHandleEx(hFile, FileStandardInfo, &info, sizeof info) && info.DeletePending;
}

// The name as a full path (drive, folders), as GetFullPathNameW makes it from the working folder: the
// file the open reaches, as the user needs it named in a message, and the one a later reopen finds
// whatever folder the program is in.
std::string FullPath(const std::string& strPath) {
    const std::wstring strWide = WidenUtf8(strPath);
    if (strWide.empty())
        return strPath;
    std::wstring strFull(MAX_PATH, L'\0');
    DWORD dwLength =
        ::GetFullPathNameW(strWide.c_str(), static_cast<DWORD>(strFull.size()), strFull.data(), nullptr);
    if (dwLength >= strFull.size()) {
        strFull.resize(dwLength);
        dwLength = ::GetFullPathNameW(strWide.c_str(), dwLength, strFull.data(), nullptr);
    }
    if (dwLength == 0 || dwLength >= strFull.size())
        return strPath;
    strFull.resize(dwLength);
    return NarrowToUtf8(strFull);
}

bool SetEnd(HANDLE hFile, LONGLONG nSize) {
    FILE_END_OF_FILE_INFO info{};
    info.EndOfFile.QuadPart = nSize;
    return ::SetFileInformationByHandle(hFile, FileEndOfFileInfo, &info, sizeof info);
}

}  // namespace

int CFileException::CauseFromErrno(int nError, bool bCreating) {
    switch (nError) {
        case 0:
            return none;
        case ERROR_FILE_NOT_FOUND:
            return bCreating ? badPath : fileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_DIRECTORY:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return badPath;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_NETWORK_ACCESS_DENIED:
            return accessDenied;
        case ERROR_TOO_MANY_OPEN_FILES:
            return tooManyOpenFiles;
        case ERROR_INVALID_HANDLE:
            return invalidFile;
        case ERROR_CURRENT_DIRECTORY:
            return removeCurrentDir;
        case ERROR_CANNOT_MAKE:
            return directoryFull;
        case ERROR_SEEK:
        case ERROR_NEGATIVE_SEEK:
            return badSeek;
        case ERROR_NOT_READY:
        case ERROR_CRC:
        case ERROR_GEN_FAILURE:
        case ERROR_IO_DEVICE:
        case ERROR_DEV_NOT_EXIST:
            return hardIO;
        case ERROR_SHARING_VIOLATION:
            return sharingViolation;
        case ERROR_LOCK_VIOLATION:
            return lockViolation;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return diskFull;
        case ERROR_HANDLE_EOF:
            return endOfFile;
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
    const bool bCreating = (nOpenFlags & modeCreate) != 0;
    const int fd =
        OpenLocked(strPath, static_cast<int>(nOpenFlags), bCreating && !(nOpenFlags & modeNoTruncate));
    if (fd < 0) {
        const DWORD dwError = ::GetLastError();
        if (pError)
            *pError = CFileException(CFileException::CauseFromErrno(static_cast<int>(dwError), bCreating),
                                     static_cast<long>(dwError), strPath);
        return false;
    }
    m_fd = fd;
    m_strPath = strPath;
    return true;
}

// nFlags are the open flags of this class. The sharing mode is the lock: it is in force from the
// moment of opening, so the file is emptied only once no other writer can have it.
int CStdioFile::OpenLocked(const std::string& strPath, int nFlags, bool bTruncate) {
    const bool bWrite = (nFlags & modeWrite) != 0;
    const HANDLE hFile =
        ::CreateFileW(WidenUtf8(strPath).c_str(), bWrite ? GENERIC_WRITE : GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                      (nFlags & modeCreate) ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return -1;
    if (bTruncate && ::GetFileType(hFile) == FILE_TYPE_DISK && !SetEnd(hFile, 0)) {
        const DWORD dwError = ::GetLastError();
        ::CloseHandle(hFile);
        ::SetLastError(dwError);
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(hFile), bWrite ? _O_APPEND : _O_RDONLY);
    if (fd < 0) {
        ::CloseHandle(hFile);
        ::SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    }
    return fd;
}

void CStdioFile::WriteString(std::string_view str) {
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strPath);
    AppendTextMode(m_strBuffer, str);
}

void CStdioFile::Flush() {
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strPath);
    if (m_strBuffer.empty())
        return;
    std::string strOut;
    strOut.swap(m_strBuffer);  // dropped whatever happens: one failure is reported once
    const HANDLE hFile = HandleOf(m_fd);
    LARGE_INTEGER sizeBefore{};
    const bool bRegular = ::GetFileType(hFile) == FILE_TYPE_DISK && ::GetFileSizeEx(hFile, &sizeBefore);
    std::string_view rest = strOut;
    while (!rest.empty()) {
        OVERLAPPED atEnd{};
        atEnd.Offset = atEnd.OffsetHigh = 0xFFFFFFFF;
        DWORD dwWritten = 0;
        const DWORD dwChunk = static_cast<DWORD>(std::min<size_t>(rest.size(), 1u << 30));
        // A device has no end to write at.
        if (!::WriteFile(hFile, rest.data(), dwChunk, &dwWritten, bRegular ? &atEnd : nullptr) ||
            dwWritten == 0) {
            const DWORD dwError =
                dwWritten == 0 && ::GetLastError() == 0 ? ERROR_DISK_FULL : ::GetLastError();
            // Part of it is in the file: take it back, so that no torn text is left to be joined
            // with the next one.
            if (bRegular && rest.size() != strOut.size())
                SetEnd(hFile, sizeBefore.QuadPart);
            Throw(static_cast<int>(dwError));
        }
        rest.remove_prefix(dwWritten);
    }
}

CStdioFile::Move CStdioFile::ReopenIfMoved() {
    if (m_fd < 0)
        return Move::none;
    const HANDLE hOpen = HandleOf(m_fd);
    if (::GetFileType(hOpen) != FILE_TYPE_DISK)
        return Move::none;  // a device stays where it is
    Move move = Move::renamed;
    if (IsDeletePending(hOpen)) {
        move = Move::removed;
        // A file deleted while open keeps its name until its last handle is closed: ours goes first.
        ::_close(m_fd);
        m_fd = -1;
    } else {
        FileId openId, namedId;
        if (!IdOf(hOpen, openId))
            Throw(static_cast<int>(::GetLastError()));
        // Asking for no access at all conflicts with nobody's sharing mode.
        const HANDLE hNamed = ::CreateFileW(WidenUtf8(m_strPath).c_str(), 0,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const bool bSame = hNamed != INVALID_HANDLE_VALUE && IdOf(hNamed, namedId) && namedId == openId;
        if (hNamed != INVALID_HANDLE_VALUE)
            ::CloseHandle(hNamed);
        if (bSame)
            return Move::none;
    }
    const int fd = OpenLocked(m_strPath, modeWrite | modeCreate, false);
    if (fd < 0)
        Throw(static_cast<int>(::GetLastError()), true);
    if (m_fd >= 0)
        ::_close(m_fd);
    m_fd = fd;
    return move;
}

void CStdioFile::Sync() {
    if (m_fd < 0)
        return;
    const HANDLE hFile = HandleOf(m_fd);
    if (::GetFileType(hFile) != FILE_TYPE_DISK)
        return;  // a device or a pipe: nothing to keep
    if (!::FlushFileBuffers(hFile))
        Throw(static_cast<int>(::GetLastError()));
}

uint64_t CStdioFile::SeekToEnd() {
    Flush();
    LARGE_INTEGER pos{};
    if (!::SetFilePointerEx(HandleOf(m_fd), LARGE_INTEGER{}, &pos, FILE_END))
        Throw(static_cast<int>(::GetLastError()));
    return static_cast<uint64_t>(pos.QuadPart);
}

void CStdioFile::Close() {
    if (m_fd < 0)
        return;
    int nError = 0;
    try {
        Flush();
    } catch (const CFileException& e) {
        nError = static_cast<int>(e.m_lOsError);
    }
    if (::_close(m_fd) != 0 && nError == 0)
        nError = static_cast<int>(_doserrno ? _doserrno : ERROR_INVALID_HANDLE);
    m_fd = -1;
    m_strBuffer.clear();
    if (nError != 0)
        Throw(nError);
}

void CStdioFile::Throw(int nError, bool bCreating) const {
    throw CFileException(CFileException::CauseFromErrno(nError, bCreating), nError, m_strPath);
}
