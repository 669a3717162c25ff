// The log file as the reception thread writes it: whole records, kept while writing fails, and
// followed when logrotate moves or empties it. Real files; a full disk is a file size limit.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "engine/logwriter.h"
#include "platform/stdiofile.h"
#include "tests/testsupport.h"

namespace {

using namespace std::literals;

namespace fs = std::filesystem;

constexpr unsigned kAppend = CStdioFile::modeCreate | CStdioFile::modeNoTruncate | CStdioFile::modeWrite;

// Files of this process may grow to nBytes only, for the life of the object: a write that would
// cross it is cut short there, and the next fails, as on a disk that has just filled up.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t nBytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        Set(nBytes);
    }
    ~CFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    void Set(rlim_t nBytes) {
        rlimit limit = m_old;
        limit.rlim_cur = nBytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    void Lift() { ::setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

class LogWriterTest : public testing::Test {
protected:
    LogWriterTest() : m_dir(MakeTempDir()), m_path(m_dir / "log.txt") {
        EXPECT_TRUE(m_file.Open(m_path.string(), kAppend, nullptr));
    }
    ~LogWriterTest() override {
        m_file.Close();
        fs::remove_all(m_dir);
    }

    fs::path m_dir, m_path;
    CStdioFile m_file;
    std::vector<int> m_reports;
    CLogWriter m_log{m_file, [this](const CFileException& e) { m_reports.push_back(e.m_cause); }};
};

TEST_F(LogWriterTest, AFailedWriteLeavesNoTornRecordAndTheKeptRecordsFollowInOrder) {
    m_log.Write("12345\r");
    CFileSizeLimit limit(10);
    m_log.Write("67890\r");  // 4 of its bytes would fit: none may stay
    m_log.Write("abc\r");
    EXPECT_EQ(ReadFile(m_path), "12345\r");
    EXPECT_EQ(m_reports, std::vector<int>{CFileException::diskFull}) << "told once";
    EXPECT_EQ(m_log.PendingCount(), 2u);

    limit.Lift();  // space again
    m_log.Write("z\r");
    EXPECT_EQ(ReadFile(m_path), "12345\r67890\rabc\rz\r");
    EXPECT_EQ(m_log.PendingCount(), 0u);
    EXPECT_EQ(m_reports.size(), 1u);
}

TEST_F(LogWriterTest, KeptRecordsGetALastTryWhenTheConnectionEnds) {
    {
        CFileSizeLimit limit(3);
        m_log.Write("A1\r");
        m_log.Write("B2\r");
    }
    EXPECT_EQ(ReadFile(m_path), "A1\r");
    m_log.Finish();
    EXPECT_EQ(ReadFile(m_path), "A1\rB2\r");
}

TEST_F(LogWriterTest, WhatIsKeptIsBoundedAndTheOldestRecordsStay) {
    CFileSizeLimit limit(0);
    const std::string strRecord(1024 * 1024, 'x');
    const size_t nFit = CLogWriter::kMaxPendingBytes / strRecord.size();
    for (size_t i = 0; i < nFit + 3; ++i)
        m_log.Write(strRecord);
    EXPECT_EQ(m_log.PendingCount(), nFit);
    EXPECT_EQ(m_log.DroppedCount(), 3u);
}

// logrotate either renames the file away (and the program must write to a new one under the name) or
// copies and empties it (and the next record must not land behind a hole of zero bytes). The name is
// asked about once per check interval: records written in between go into the file that moved, and
// if it was removed they are written again into the new one.
TEST_F(LogWriterTest, ARotatedLogFileIsFollowed) {
    const auto interval = CLogWriter::kCheckInterval + 10ms;
    m_log.Write("one\r");
    fs::rename(m_path, m_dir / "log.txt.1");
    std::this_thread::sleep_for(interval);
    m_log.Write("two\r");
    EXPECT_EQ(ReadFile(m_dir / "log.txt.1"), "one\r");
    EXPECT_EQ(ReadFile(m_path), "two\r");

    std::this_thread::sleep_for(interval);
    m_log.Write("three\r");  // the name is found to lead to the file; the next check is an interval away
    fs::remove(m_path);
    m_log.Write("four\r");  // into the removed file
    std::this_thread::sleep_for(interval);
    m_log.Write("five\r");
    EXPECT_EQ(ReadFile(m_path), "three\rfour\rfive\r") << "nothing written into the removed file is lost";

    fs::resize_file(m_path, 0);  // copytruncate
    m_log.Write("six\r");
    EXPECT_EQ(ReadFile(m_path), "six\r");

    // Removed after the last record: the records go again into the new file when the connection ends.
    std::this_thread::sleep_for(interval);
    m_log.Write("seven\r");
    fs::remove(m_path);
    m_log.Write("eight\r");
    m_log.Finish();
    EXPECT_EQ(ReadFile(m_path), "seven\reight\r");
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(LogWriterTest, AFolderThatVanishedIsToldAndTheRecordsKeptUntilItIsBack) {
    const fs::path dir = m_dir / "sub";
    fs::create_directory(dir);
    CStdioFile file;
    ASSERT_TRUE(file.Open((dir / "log.txt").string(), kAppend, nullptr));
    std::vector<int> reports;
    CLogWriter log(file, [&](const CFileException& e) { reports.push_back(e.m_cause); });
    fs::remove_all(dir);
    log.Write("R1\r");
    log.Write("R2\r");
    EXPECT_EQ(reports, std::vector<int>{CFileException::badPath});
    fs::create_directory(dir);
    log.Write("R3\r");
    EXPECT_EQ(ReadFile(dir / "log.txt"), "R1\rR2\rR3\r");
}

}  // namespace
