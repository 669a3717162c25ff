#pragma once
// Writes delivered records to the open log file: each record, with its forward character, in one
// append that reaches the file whole or not at all, at the moment it is delivered (a crash or a
// killed process loses no delivered record).
//
// A write that fails (a full disk, a vanished folder) keeps the record, and every record after it, in
// the kept records (CKeptRecords); they are written, in order, before the next record and by the
// writer's timer as soon as writing works again. The first failure of a connection is reported once,
// through the callback. The kept records outlive the writer: what is still kept when a connection
// ends is written first by the next connection's writer, and what is left when the program ends goes
// to a file of the user's own (CKeptRecords::SaveTo).
//
// The writer's timer, a small thread of its own, does two things while records are written:
// - kCheckInterval after the first record since the last check, and every kCheckInterval while records
//   keep coming, it asks whether the name still leads to the open file (so within kCheckInterval of
//   each record; a stream wakes the timer once a check, not Write's thread as well). A log file that was
//   removed or renamed away (logrotate) is opened again under its name; the records written since the last
//   check, and only those, are written again into the new file when the old one was removed. (After a rename
//   they are in the renamed file, where logrotate expects the last ones.)
// - at most once per kSyncInterval it brings what was written to stable storage (a data sync), also
//   after the last record of a stream, so that a record is on the disk within a second of its delivery.
//
// Write is called by the reception thread only; Finish after that thread has ended. A lock keeps
// the timer and Write apart; the data sync runs outside it, so a slow disk holds up no record.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class CFileException;
class CStdioFile;

// Records that could not be written yet, oldest first, bounded: hours of a gate's traffic, minutes of a
// reader at full line rate. Not locked: its writer locks it while it lives.
class CKeptRecords {
public:
    static constexpr size_t kMaxBytes = 16 * 1024 * 1024;

    // Keeps the record at the end; when the bound is reached it is dropped instead, so that the log
    // stays in order up to a gap at its end rather than with a gap in its middle.
    void Keep(std::string_view strText);
    // Puts the records back in front of the kept ones, in their order; they are not dropped.
    void KeepBefore(const std::deque<std::string>& records);
    bool Empty() const { return m_records.empty(); }
    size_t Count() const { return m_records.size(); }
    // Records that did not fit while writing failed; they are lost.
    size_t DroppedCount() const { return m_nDropped; }
    const std::string& Front() const { return m_records.front(); }
    void PopFront();

    // What SaveTo did: how many records reached the file, and why the rest could not.
    struct Saved {
        size_t nWritten = 0;
        size_t nFailed = 0;
        long lOsError = 0;
        int cause = 0;
    };
    // Appends the kept records to the file at strPath (created when missing, the same text-mode bytes
    // as the log) and forgets those that reached it.
    Saved SaveTo(const std::string& strPath);
    // Forgets the dropped ones, once they were told.
    void ForgetDropped() { m_nDropped = 0; }

    // The name of the log file they were meant for, last.
    std::string m_strLogName;

private:
    std::deque<std::string> m_records;
    size_t m_nBytes = 0;
    size_t m_nDropped = 0;
};

class CLogWriter {
public:
    static constexpr size_t kMaxPendingBytes = CKeptRecords::kMaxBytes;
    static constexpr std::chrono::milliseconds kCheckInterval{50};
    static constexpr std::chrono::milliseconds kSyncInterval{1000};
    using ErrorReport = std::function<void(const CFileException&)>;

    // The records kept by an earlier writer go first. bSync: with the data sync (the benchmark measures
    // without it).
    CLogWriter(CStdioFile& file, CKeptRecords& kept, ErrorReport fnReport, bool bSync = true);
    // With records kept by this writer alone.
    CLogWriter(CStdioFile& file, ErrorReport fnReport);
    ~CLogWriter();
    CLogWriter(const CLogWriter&) = delete;
    CLogWriter& operator=(const CLogWriter&) = delete;

    // strText: a record and its forward character.
    void Write(std::string_view strText);
    // The connection is ending: stops the timer, asks about the name once more, gives the kept records
    // a last try without a report and syncs. What is still kept stays in the kept records.
    void Finish();

    size_t PendingCount() const;
    size_t DroppedCount() const;
    // Data syncs made so far, and the timer's looks at the name.
    size_t SyncCount() const;
    size_t CheckCount() const;

private:
    using Clock = std::chrono::steady_clock;

    void Timer();
    bool WritePending(bool bReport);
    bool TryWrite(std::string_view strText, bool bReport);
    // Opens the name again if the file moved, writing again what went into a removed file. On failure
    // the records since the last check are kept, the failure is reported, and false returned.
    bool FollowTheName(bool bReport);
    void Report(const CFileException& e, bool bReport);
    void Sync(std::unique_lock<std::mutex>& lock);

    CStdioFile& m_file;
    CKeptRecords m_ownKept;
    CKeptRecords& m_kept;
    ErrorReport m_fnReport;
    const bool m_bSync;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::string> m_sinceCheck;  // written since the name was last found to lead to the file
    bool m_bNameLost = false;              // the name could not be opened again: records wait
    bool m_bReported = false;
    bool m_bStopping = false;
    Clock::time_point m_checkDue = Clock::time_point::max();  // max: nothing to check
    Clock::time_point m_syncDue = Clock::time_point::max();   // max: nothing to sync
    Clock::time_point m_lastSync{};
    size_t m_nSyncs = 0;
    size_t m_nChecks = 0;
    std::thread m_timer;  // last: it starts once the rest is ready
};
