#pragma once
// A text file for writing, as the log file needs it: created, emptied or appended to when opened;
// every line feed written is stored as carriage return and line feed, every other byte as it is.
//
// WriteString collects text; Flush hands all of it to the system in one append, so what was
// collected between two flushes (one record) reaches the file whole or not at all: a write that the
// disk cuts short is taken back. Every write goes to the file's end (O_APPEND), so a file that
// another program empties meanwhile (logrotate's copytruncate) gets no hole. An open file is locked
// against a second writer of the same file (flock); that writer's open fails with sharingViolation.
// ReopenIfMoved follows a file that was removed or renamed away: it opens the name again, and says
// whether the file it left was renamed (what was written to it is there) or removed (lost with it).
// Sync brings what was written to stable storage (a data sync), so that a power cut keeps it.
//
// A failed open reports its cause in a CFileException; a failed write, seek or close throws one.
// (On Windows the lock is the file's sharing mode, and error numbers are Win32's: stdiofile_win32.cpp.)

#include <cstdint>
#include <string>
#include <string_view>

class CFileException {
public:
    enum Cause {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    CFileException(int cause = none, long lOsError = -1, std::string strFileName = {})
        : m_cause(cause), m_lOsError(lOsError), m_strFileName(std::move(strFileName)) {}

    // The cause that an operating-system error number stands for. bCreating: the failed call was an
    // open that creates, so a missing name means a missing folder.
    static int CauseFromErrno(int nErrno, bool bCreating);

    int m_cause;
    long m_lOsError;
    std::string m_strFileName;
};

// Text as a text-mode file stores it, on either platform: each line feed as CR LF, every other byte
// as it is, appended to strOut.
inline void AppendTextMode(std::string& strOut, std::string_view str) {
    for (char c : str) {
        if (c == '\n')
            strOut += '\r';
        strOut += c;
    }
}

class CStdioFile {
public:
    enum OpenFlags : unsigned {
        modeWrite = 0x0001,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
    };

    CStdioFile() = default;
    ~CStdioFile();  // closes the file; an error on the way is swallowed
    CStdioFile(const CStdioFile&) = delete;
    CStdioFile& operator=(const CStdioFile&) = delete;

    // modeCreate creates a missing file and empties an existing one unless modeNoTruncate is given.
    // The file is emptied only once its lock is held, so a second writer never empties the first's.
    // A relative name is taken in the working folder of this moment: from then on the file's path
    // (GetFilePath, and the name in a CFileException, of a failed open too) is the full one.
    bool Open(const std::string& strName, unsigned nOpenFlags, CFileException* pError);
    // Collects the text; nothing reaches the file before Flush (or Close).
    void WriteString(std::string_view str);
    // Appends what was collected in one write. On failure nothing of it stays in the file, the
    // collected text is dropped and a CFileException says why.
    void Flush();
    // What became of the open file when its name no longer leads to it.
    enum class Move { none, renamed, removed };
    // Opens the name again (appending, creating it) when it no longer leads to the open file: the file
    // was removed or renamed away. Says which (none: it did not reopen); throws when the new open fails.
    Move ReopenIfMoved();
    // Waits until what was written is on stable storage. A file that cannot be synced (a device, a
    // pipe) is left as it is; a failure of the storage throws. Safe beside WriteString and Flush on
    // another thread, not beside Open, ReopenIfMoved or Close.
    void Sync();
    uint64_t SeekToEnd();
    // Writes what is collected and closes. Closing a file that is not open does nothing.
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& GetFilePath() const { return m_strPath; }

private:
    // Opens and locks; the descriptor, or -1 with errno set.
    static int OpenLocked(const std::string& strPath, int nFlags, bool bTruncate);
    [[noreturn]] void Throw(int nErrno, bool bCreating = false) const;

    int m_fd = -1;
    std::string m_strPath;
    std::string m_strBuffer;
#ifndef _WIN32
    // Remembers which file the descriptor leads to, so that a look at the name tells whether it moved.
    void RememberIdentity();
    uint64_t m_nDevice = 0, m_nInode = 0;
#endif
};
