// The log file on Win32 files: line feeds stored as CR LF, one write per record at the file's end, a
// second writer refused, causes of failed opens, and the log writer's behaviour when writing fails or
// the file is renamed away. (Windows does not let a folder go while a file in it is open, so the Linux
// test of a vanishing folder has no counterpart here.)

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/logwriter.h"
#include "engine/receptionsettings.h"
#include "engine/recorddelivery.h"
#include "platform/statefolder.h"
#include "platform/stdiofile.h"
#include "resources/widetext_win32.h"
#include "tests/testsupport.h"
#include "tests/win32/winsupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::literals;

constexpr unsigned kAppend = CStdioFile::modeCreate | CStdioFile::modeNoTruncate | CStdioFile::modeWrite;
constexpr unsigned kOverwrite = CStdioFile::modeCreate | CStdioFile::modeWrite;

class LogFileTest : public testing::Test {
protected:
    ~LogFileTest() override { fs::remove_all(m_dir); }

    fs::path m_dir = MakeTempDir();
    fs::path m_path = m_dir / "log.txt";
};

TEST_F(LogFileTest, LineFeedsAreStoredAsCrLfAndTextReachesTheFileAtFlushOrClose) {
    CStdioFile file;
    ASSERT_TRUE(file.Open(m_path.string(), kAppend, nullptr));
    file.WriteString("ab\r");
    file.WriteString("c\nd\t\x80\xe9");
    EXPECT_EQ(ReadFile(m_path), "") << "written before the flush";
    file.Flush();
    EXPECT_EQ(ReadFile(m_path), "ab\rc\r\nd\t\x80\xe9");
    file.WriteString("e");
    file.Close();
    EXPECT_EQ(ReadFile(m_path),
              "ab\rc\r\nd\t\x80\xe9"
              "e");
    EXPECT_NO_THROW(file.Close());
}

TEST_F(LogFileTest, OpeningEmptiesOrAppendsAndReadersMayWatch) {
    WriteFile(m_path, "earlier\r");
    {
        CStdioFile file;
        ASSERT_TRUE(file.Open(m_path.string(), kAppend, nullptr));
        EXPECT_EQ(file.SeekToEnd(), 8u);
        file.WriteString("later\r");
        file.Flush();
        // Another program may read the file while it is being written.
        EXPECT_EQ(ReadFile(m_path), "earlier\rlater\r");
    }
    CStdioFile file;
    ASSERT_TRUE(file.Open(m_path.string(), kOverwrite, nullptr));
    EXPECT_EQ(ReadFile(m_path), "");
}

TEST_F(LogFileTest, AFailedOpenNamesItsCause) {
    WriteFile(m_dir / "plain", "x");
    struct Case {
        const char* pszName;
        std::string strPath;
        unsigned nFlags;
        int cause;
    };
    const Case cases[] = {
        {"missing folder", (m_dir / "missing" / "log.txt").string(), kAppend, CFileException::badPath},
        {"a file as folder", (m_dir / "plain" / "log.txt").string(), kAppend, CFileException::badPath},
        {"a folder as file", m_dir.string(), kAppend, CFileException::accessDenied},
        {"missing file, no create", (m_dir / "absent").string(), CStdioFile::modeWrite,
         CFileException::fileNotFound},
    };
    for (const Case& c : cases) {
        CStdioFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(c.strPath, c.nFlags, &error)) << c.pszName;
        EXPECT_EQ(error.m_cause, c.cause) << c.pszName;
        EXPECT_EQ(error.m_strFileName, c.strPath) << c.pszName;
    }
}

TEST_F(LogFileTest, ANameWithLettersBeyondAsciiIsTheFileOfThatName) {
    const std::string strPath = m_dir.string() + "\\Zähler €.txt";  // the program's texts are UTF-8
    CStdioFile file;
    ASSERT_TRUE(file.Open(strPath, kAppend, nullptr));
    file.WriteString("x");
    file.Close();
    EXPECT_EQ(ReadFile(m_dir / L"Z\u00e4hler \u20ac.txt"), "x");
}

// A second writer of the same log file is refused while the first has it open, and an overwriting
// second open empties nothing.
TEST_F(LogFileTest, ASecondWriterIsRefusedAndEmptiesNothing) {
    CStdioFile first;
    ASSERT_TRUE(first.Open(m_path.string(), kAppend, nullptr));
    first.WriteString("first\r");
    first.Flush();
    for (unsigned nFlags : {kAppend, kOverwrite}) {
        CStdioFile second;
        CFileException error;
        EXPECT_FALSE(second.Open(m_path.string(), nFlags, &error));
        EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
        EXPECT_EQ(ReadFile(m_path), "first\r");
    }
    first.Close();
    CStdioFile later;
    EXPECT_TRUE(later.Open(m_path.string(), kAppend, nullptr)) << "free once the first has closed it";
}

// Z:\dev\full is Linux's full device as Wine shows it: every write fails with a full disk.
TEST_F(LogFileTest, AFullDiskIsToldOnceTheRecordsAreKeptAndTheDisplayGoesOn) {
    if (!UnderWine())
        GTEST_SKIP() << "needs Wine's view of /dev/full";
    CScopedHive hive;
    CHeadlessOwner display;
    CStdioFile logFile;
    ASSERT_TRUE(logFile.Open("Z:\\dev\\full", CStdioFile::modeWrite, nullptr));
    std::vector<int> reports;
    CLogWriter log(logFile, [&](const CFileException& e) { reports.push_back(e.m_cause); });
    CReceptionSettings settings;
    settings.strForwardChar = "\r";
    CRecordDelivery delivery(settings, &log, nullptr, &display);
    delivery.Deliver("first");
    delivery.Deliver("second");
    EXPECT_EQ(display.Lines(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(reports, std::vector<int>{CFileException::diskFull});
    EXPECT_EQ(log.PendingCount(), 2u);
}

// A log file renamed while open (log rotation) is written again under its name from the first record
// after the next check of the name on. (A file deleted while open keeps its name until it is closed:
// under Wine it stays readable under it, so the test leaves that case out.)
TEST_F(LogFileTest, ALogFileRenamedAwayIsFollowed) {
    CStdioFile file;
    ASSERT_TRUE(file.Open(m_path.string(), kAppend, nullptr));
    std::vector<int> reports;
    CLogWriter log(file, [&](const CFileException& e) { reports.push_back(e.m_cause); });
    // The timer looks at the name a while after a record: the rename comes before that look, which
    // is waited for (a loaded machine may be late with it).
    size_t nChecks = log.CheckCount();
    log.Write("one\r");
    fs::rename(m_path, m_dir / "log.txt.1");
    ASSERT_TRUE(WaitUntil([&] { return log.CheckCount() > nChecks; })) << "the timer did not look";
    log.Write("two\r");
    EXPECT_EQ(ReadFile(m_dir / "log.txt.1"), "one\r");
    EXPECT_EQ(ReadFile(m_path), "two\r");
    nChecks = log.CheckCount();
    fs::rename(m_path, m_dir / "log.txt.2");
    ASSERT_TRUE(WaitUntil([&] { return log.CheckCount() > nChecks; })) << "the timer did not look";
    log.Write("three\r");
    EXPECT_EQ(ReadFile(m_dir / "log.txt.2"), "two\r");
    EXPECT_EQ(ReadFile(m_path), "three\r");
    EXPECT_TRUE(reports.empty());
}

// Records a full disk kept are saved at the end into the user's own folder, %LOCALAPPDATA%\Skarn, which
// is made when missing, in the log's own bytes; the file is synced and closed on the way.
TEST_F(LogFileTest, KeptRecordsAreSavedInTheUsersLocalAppDataFolder) {
    if (!UnderWine())
        GTEST_SKIP() << "needs Wine's view of /dev/full";
    CKeptRecords kept;
    {
        CStdioFile full;
        ASSERT_TRUE(full.Open("Z:\\dev\\full", CStdioFile::modeWrite, nullptr));
        CLogWriter log(full, kept, nullptr);
        log.Write("A\nx\r");
        log.Write("B\r");
        log.Finish();
    }
    ASSERT_EQ(kept.Count(), 2u);
    CFileException error;
    const std::string strPath = StateFilePath("SkarnLog-test.txt", &error);
    ASSERT_FALSE(strPath.empty()) << error.m_cause;
    const fs::path path = fs::path(WidenUtf8(strPath));
    EXPECT_EQ(path.parent_path().filename(), L"Skarn");
    EXPECT_TRUE(fs::is_directory(path.parent_path()));
    fs::remove(path);
    const CKeptRecords::Saved saved = kept.SaveTo(strPath);
    EXPECT_EQ(saved.nWritten, 2u);
    EXPECT_EQ(ReadFile(path), "A\r\nx\rB\r");
    fs::remove(path);
}

}  // namespace
