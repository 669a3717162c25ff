/*
 * Runs CStdioFile against real files and devices and compares what it reports with what the disk
 * holds after each step. The contents are read back apart from the object under test, so text
 * still waiting in its buffer does not show. Covered are line ends and buffering, reopening a log
 * whose name was moved away, relative names, a full disk, the causes of failed opens and the
 * refusal of a second writer.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/stdiofile.h"
#include "tests/testsupport.h"

namespace {

// Makes the file when it is absent and keeps the contents of one that exists. Without
// modeNoTruncate the open is an overwriting one.
constexpr unsigned kAppend = CStdioFile::modeCreate | CStdioFile::modeNoTruncate | CStdioFile::modeWrite;

TEST(StdioFile, LineFeedsAreStoredAsCrLfAndTextReachesTheFileAtFlushOrClose) {
    const auto dir = MakeTempDir();
    const auto path = dir / "log.txt";
    CStdioFile file;
    ASSERT_TRUE(file.Open(path.string(), kAppend, nullptr));
    // A lone \r is stored as it is and only \n grows to \r\n, so the 7 characters of these two
    // writes become 8 bytes in the file.
    file.WriteString("ab\r");
    file.WriteString("c\nd\t");
    EXPECT_EQ(ReadFile(path), "") << "written before the flush";
    file.Flush();
    EXPECT_EQ(ReadFile(path), "ab\rc\r\nd\t");
    // Left unflushed, so that its arrival in the file shows that Close writes out what is still
    // buffered.
    file.WriteString("e");
    file.Close();
    EXPECT_EQ(ReadFile(path), "ab\rc\r\nd\te");
    EXPECT_NO_THROW(file.Close());  // closing a closed file does nothing
    std::filesystem::remove_all(dir);
}

// The file is opened again under its name only when the name no longer leads to it, and then only
// once: what comes after goes on into the new file.
TEST(StdioFile, TheNameIsOpenedAgainOnlyOnceTheFileHasGoneFromIt) {
    using Move = CStdioFile::Move;
    const auto dir = MakeTempDir();
    const auto path = dir / "log.txt";
    struct Step {
        const char* pszName;
        std::function<void()> fnChange;
        CStdioFile::Move move;
        const char* pszFileAfter;  // the file under the name, after the step's record
    };
    // The steps build on one another, so their order matters, and the record number is the step
    // number. After the rename the name holds "2\r" alone, because record 1 left with the old
    // file. Emptying keeps the same file under the name, so no move is expected; "5\r" at the very
    // start shows that writing goes on at the new end and not at the old offset of 2.
    const Step steps[] = {
        {"nothing moved", [] {}, Move::none, "1\r"},
        {"renamed away", [&] { std::filesystem::rename(path, dir / "log.txt.1"); }, Move::renamed, "2\r"},
        {"nothing moved since", [] {}, Move::none, "2\r3\r"},
        {"removed", [&] { std::filesystem::remove(path); }, Move::removed, "4\r"},
        {"emptied by a copy", [&] { std::filesystem::resize_file(path, 0); }, Move::none, "5\r"},
        {"replaced by another file",
         [&] {
             // The name exists again afterwards but leads to a different file, so its mere
             // existence is no proof that nothing moved. The reopen must also keep the text
             // already there.
             std::filesystem::remove(path);
             WriteFile(path, "other\r");
         },
         Move::removed, "other\r6\r"},
        {"nothing moved at the end", [] {}, Move::none, "other\r6\r7\r"},
    };
    CStdioFile file;
    ASSERT_TRUE(file.Open(path.string(), kAppend, nullptr));
    int nRecord = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pszName);
        step.fnChange();
        // Checked before the write, so that the record lands in the file now under the name.
        EXPECT_EQ(file.ReopenIfMoved(), step.move);
        file.WriteString(std::to_string(++nRecord) + "\r");
        file.Flush();
        EXPECT_EQ(ReadFile(path), step.pszFileAfter);
    }
    // The renamed file still has its one record: nothing written after the reopen went into it.
    EXPECT_EQ(ReadFile(dir / "log.txt.1"), "1\r");
    file.Close();
    std::filesystem::remove_all(dir);
}

// A relative name is taken in the working folder of the open: the file keeps its full path, and a
// reopen after the program changed folders finds the same file again.
TEST(StdioFile, ARelativeNameIsTheFileInTheWorkingFolderOfTheOpen) {
    const auto dir = MakeTempDir();
    // The working folder belongs to the whole process, so it has to be put back for the tests that
    // follow.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // Asked back from the system and not taken from dir, because a temporary path that runs
    // through a symbolic link comes back resolved.
    const std::string strFolder = std::filesystem::current_path().string();
    CStdioFile file;
    const bool bOpened = file.Open("log.txt", kAppend, nullptr);
    CFileException error;
    CStdioFile missing;
    const bool bMissingOpened = missing.Open("missing/log.txt", kAppend, &error);
    // Restored before the first ASSERT, which would otherwise leave the test with the process
    // still inside dir.
    std::filesystem::current_path(before);
    ASSERT_TRUE(bOpened);
    EXPECT_EQ(file.GetFilePath(), strFolder + "/log.txt");
    EXPECT_FALSE(bMissingOpened);
    EXPECT_EQ(error.m_strFileName, strFolder + "/missing/log.txt");

    // The working folder is now a different one, so a reopen by the bare name would make log.txt
    // there. The exists check below rules that out.
    std::filesystem::remove(dir / "log.txt");
    EXPECT_EQ(file.ReopenIfMoved(), CStdioFile::Move::removed);
    file.WriteString("after\r");
    file.Close();
    EXPECT_EQ(ReadFile(dir / "log.txt"), "after\r");
    EXPECT_FALSE(std::filesystem::exists(before / "log.txt"));
    std::filesystem::remove_all(dir);
}

TEST(StdioFile, AFullDiskThrowsDiskFull) {
    CStdioFile file;
    // /dev/full can be opened like a file, but writes to it fail with ENOSPC. The short record
    // waits in the buffer, so the error is expected from Close and not from WriteString.
    ASSERT_TRUE(file.Open("/dev/full", CStdioFile::modeWrite, nullptr));
    file.WriteString("record");
    try {
        file.Close();
        ADD_FAILURE() << "no error from a full disk";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::diskFull);
    }
    // A Close that throws must still let go of the file.
    EXPECT_FALSE(file.IsOpen());
}

TEST(StdioFile, AFailedOpenNamesItsCause) {
    const auto dir = MakeTempDir();
    WriteFile(dir / "plain", "x");
    ::mkfifo((dir / "pipe").c_str(), 0600);
    struct Case {
        const char* pszName;
        std::string strPath;
        unsigned nFlags;
        int cause;
    };
    // A missing folder is badPath even with modeCreate, while a missing file in an existing folder
    // is fileNotFound, which only an open without modeCreate can meet.
    const Case cases[] = {
        {"missing folder", (dir / "missing" / "log.txt").string(), kAppend, CFileException::badPath},
        {"a file as folder", (dir / "plain" / "log.txt").string(), kAppend, CFileException::badPath},
        {"a folder as file", dir.string(), kAppend, CFileException::accessDenied},
        {"missing file, no create", (dir / "absent").string(), CStdioFile::modeWrite,
         CFileException::fileNotFound},
    };
    for (const Case& c : cases) {
        // Fresh objects for each case, so that no cause or name is left over from the one before.
        CStdioFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(c.strPath, c.nFlags, &error)) << c.pszName;
        EXPECT_EQ(error.m_cause, c.cause) << c.pszName;
        EXPECT_EQ(error.m_strFileName, c.strPath) << c.pszName;
    }
    std::filesystem::remove_all(dir);
}

// A second writer of the same log file is refused while the first has it open, and an overwriting
// second open empties nothing.
TEST(StdioFile, ASecondWriterIsRefusedAndEmptiesNothing) {
    const auto dir = MakeTempDir();
    const auto path = dir / "log.txt";
    CStdioFile first;
    ASSERT_TRUE(first.Open(path.string(), kAppend, nullptr));
    first.WriteString("first\r");
    // Gives the file contents on disk that an overwriting open could destroy.
    first.Flush();
    // The second set of flags lacks modeNoTruncate, so it shows that the refusal comes before any
    // emptying. The braces make both list elements unsigned, as the loop's list needs a single
    // type.
    for (unsigned nFlags : {kAppend, unsigned{CStdioFile::modeCreate | CStdioFile::modeWrite}}) {
        CStdioFile second;
        CFileException error;
        EXPECT_FALSE(second.Open(path.string(), nFlags, &error));
        EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
        EXPECT_EQ(ReadFile(path), "first\r");
    }
    first.Close();
    CStdioFile later;
    EXPECT_TRUE(later.Open(path.string(), kAppend, nullptr)) << "free once the first has closed it";
    std::filesystem::remove_all(dir);
}

// Root may write to any file, so the write-protected case runs as an ordinary user.
TEST(StdioFile, AWriteProtectedFileIsAccessDenied) {
    const auto dir = MakeTempDir();
    const auto path = dir / "log.txt";
    // MakeTempDir's folder is open to its owner alone, so it gets 0755 below. Otherwise the child
    // would be stopped by the folder and not by the file's 0444.
    WriteFile(path, "kept");
    ::chmod(dir.c_str(), 0755);
    ::chmod(path.c_str(), 0444);
    // The block runs in a child process, so giving up root there leaves the test program as it
    // was. The group is changed first, because after setuid the right to change it is gone. Exit
    // code 0 means refused with accessDenied, 1 any other outcome and 2 that root could not be
    // given up.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(2);
            CStdioFile file;
            CFileException error;
            const bool bOpened = file.Open(path.string(), kAppend, &error);
            ::_exit(!bOpened && error.m_cause == CFileException::accessDenied ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(path), "kept");
    std::filesystem::remove_all(dir);
}

}  // namespace
