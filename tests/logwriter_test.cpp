// The log file as the reception thread writes it: whole records, kept while writing fails, and
// followed when logrotate moves or empties it. Real files; a full disk is a file size limit.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <mutex>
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

    // The causes reported so far; the writer's timer reports too.
    std::vector<int> Reports() {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }

    fs::path m_dir, m_path;
    CStdioFile m_file;
    std::mutex m_mutex;
    std::vector<int> m_reports;
    CLogWriter m_log{m_file, [this](const CFileException& e) {
                         std::lock_guard lock(m_mutex);
                         m_reports.push_back(e.m_cause);
                     }};
};

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    for (const auto deadline = std::chrono::steady_clock::now() + timeout; !done();) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST_F(LogWriterTest, AFailedWriteLeavesNoTornRecordAndTheKeptRecordsFollowInOrder) {
    m_log.Write("12345\r");
    CFileSizeLimit limit(10);
    m_log.Write("67890\r");  // 4 of its bytes would fit: none may stay
    m_log.Write("abc\r");
    EXPECT_EQ(ReadFile(m_path), "12345\r");
    EXPECT_EQ(Reports(), std::vector<int>{CFileException::diskFull}) << "told once";
    EXPECT_EQ(m_log.PendingCount(), 2u);

    limit.Lift();  // space again
    m_log.Write("z\r");
    EXPECT_EQ(ReadFile(m_path), "12345\r67890\rabc\rz\r");
    EXPECT_EQ(m_log.PendingCount(), 0u);
    EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(LogWriterTest, KeptRecordsGetALastTryWhenTheConnectionEnds) {
    {
        CFileSizeLimit limit(3);
        m_log.Write("A1\r");
        m_log.Write("B2\r");
        EXPECT_EQ(ReadFile(m_path), "A1\r");
    }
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
    EXPECT_TRUE(Reports().empty());
}

TEST_F(LogWriterTest, AFolderThatVanishedIsToldAndTheRecordsKeptUntilItIsBack) {
    const fs::path dir = m_dir / "sub";
    fs::create_directory(dir);
    CStdioFile file;
    ASSERT_TRUE(file.Open((dir / "log.txt").string(), kAppend, nullptr));
    std::mutex mutex;
    std::vector<int> reports;
    CLogWriter log(file, [&](const CFileException& e) {
        std::lock_guard lock(mutex);
        reports.push_back(e.m_cause);
    });
    fs::remove_all(dir);
    log.Write("R1\r");
    log.Write("R2\r");
    // The timer finds the name gone within a check interval.
    ASSERT_TRUE(WaitUntil([&] { return log.PendingCount() == 2; }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(reports, std::vector<int>{CFileException::badPath});
    }
    log.Write("R3\r");
    EXPECT_EQ(log.PendingCount(), 3u);
    // Back again: the timer writes what waited without a further record.
    fs::create_directory(dir);
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(dir / "log.txt") == "R1\rR2\rR3\r"; }));
    log.Write("R4\r");
    EXPECT_EQ(ReadFile(dir / "log.txt"), "R1\rR2\rR3\rR4\r");
    std::lock_guard lock(mutex);
    EXPECT_EQ(reports.size(), 1u);
}

// A file removed while connected gets again, in its new file, only the records written since the
// last look at its name, and that look comes within a check interval of a record: records written
// long before the removal are in the removed file alone.
TEST_F(LogWriterTest, AFileRemovedGetsAgainOnlyTheRecordsSinceTheLastLook) {
    struct Case {
        const char* pszName;
        bool bAfterTheLook;  // removed once the timer has looked at the name since R1
        const char* pszNewFile;
    };
    const Case cases[] = {
        {"removed after the look that followed R1", true, "R2\r"},
        {"removed right after R1", false, "R1\rR2\r"},
    };
    for (const Case& c : cases) {
        const fs::path path = m_dir / "removed.txt";
        CStdioFile file;
        ASSERT_TRUE(file.Open(path.string(), kAppend, nullptr));
        CLogWriter log(file, nullptr);
        log.Write("R1\r");
        if (c.bAfterTheLook)
            ASSERT_TRUE(WaitUntil([&] { return log.CheckCount() > 0; })) << "the timer did not look";
        fs::remove(path);
        log.Write("R2\r");
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(path); }))
            << c.pszName << ": the timer follows the name";
        std::this_thread::sleep_for(4 * CLogWriter::kCheckInterval);
        EXPECT_EQ(ReadFile(path), c.pszNewFile) << c.pszName;
        log.Finish();
        EXPECT_EQ(ReadFile(path), c.pszNewFile) << c.pszName;
        file.Close();
        fs::remove(path);
    }
}

// Records reach stable storage within a second: one data sync a second while they stream, one more
// after the last of them, none while nothing is written.
TEST_F(LogWriterTest, TheDataSyncComesOnceASecondWhileRecordsAreWrittenAndAfterTheLast) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 2500ms) {
        m_log.Write("E2000000000000000001\r");
        std::this_thread::sleep_for(2ms);
    }
    // Only the upper bound is the writer's to keep: a busy machine may run its timer late, never early.
    const size_t nStreaming = m_log.SyncCount();
    EXPECT_GE(nStreaming, 1u);
    EXPECT_LE(nStreaming, 4u) << "at most one a second";
    EXPECT_TRUE(WaitUntil([&] { return m_log.SyncCount() > nStreaming; }, 10s))
        << "the records after the last sync are synced by the timer";
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(m_log.SyncCount(), nStreaming + 1) << "nothing written, nothing synced";
}

// What the log file could not take is kept across writers: the next connection writes it first, and
// at the end it is appended to a file of the user's, in the log's own bytes.
TEST_F(LogWriterTest, KeptRecordsOutliveTheirWriterAndAreSavedAtTheEnd) {
    CKeptRecords kept;
    auto connection = [&](const std::string& strPath, std::initializer_list<const char*> records) {
        CStdioFile file;
        EXPECT_TRUE(file.Open(strPath, CStdioFile::modeWrite, nullptr)) << strPath;
        CLogWriter log(file, kept, nullptr);
        for (const char* pszRecord : records)
            log.Write(pszRecord);
        log.Finish();
    };
    connection("/dev/full", {"A\r", "B\r"});
    EXPECT_EQ(kept.Count(), 2u);
    EXPECT_EQ(kept.m_strLogName, "/dev/full");
    const fs::path next = m_dir / "next.txt";
    WriteFile(next, "");
    connection(next.string(), {"C\r"});
    EXPECT_EQ(ReadFile(next), "A\rB\rC\r") << "the kept records first, in order";
    EXPECT_TRUE(kept.Empty());

    connection("/dev/full", {"D\nx\r", "E\r"});
    CKeptRecords::Saved saved = kept.SaveTo("/dev/full");
    EXPECT_EQ(saved.nWritten, 0u);
    EXPECT_EQ(saved.nFailed, 2u);
    EXPECT_EQ(saved.cause, CFileException::diskFull);
    EXPECT_EQ(kept.Count(), 2u) << "kept while they could not be saved";

    const fs::path saveFile = m_dir / "SkarnLog-2026-12-16.txt";
    WriteFile(saveFile, "earlier\r");
    saved = kept.SaveTo(saveFile.string());
    EXPECT_EQ(saved.nWritten, 2u);
    EXPECT_EQ(saved.nFailed, 0u);
    EXPECT_EQ(ReadFile(saveFile), "earlier\rD\r\nx\rE\r") << "appended, line feeds as CR LF";
    EXPECT_TRUE(kept.Empty());
}

}  // namespace
