#pragma once
// A buffered text file for writing, as the log file needs it: created, emptied or appended to when
// opened; every line feed written is stored as carriage return and line feed, every other byte as it
// is; data reaches the disk when the buffer fills and when the file is closed.
//
// A failed open reports its cause in a CFileException; a failed write, seek or close throws one.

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
    bool Open(const std::string& strPath, unsigned nOpenFlags, CFileException* pError);
    void WriteString(std::string_view str);
    uint64_t SeekToEnd();
    // Writes what is buffered and closes. Closing a file that is not open does nothing.
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
    void Flush();
    [[noreturn]] void Throw(int nErrno, bool bCreating = false) const;

    int m_fd = -1;
    std::string m_strPath;
    std::string m_strBuffer;
};
