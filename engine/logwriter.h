#pragma once
// Writes delivered records to the open log file: each record, with its forward character, in one
// append that reaches the file whole or not at all, at the moment it is delivered (a crash or a
// killed process loses no delivered record).
//
// A write that fails (a full disk, a vanished folder) keeps the record in memory, and every record
// after it, up to kMaxPendingBytes; they are written, in order, before the next record once writing
// works again. The first failure of a connection is reported once, through the callback.
//
// A log file that was removed or renamed away (logrotate) is opened again under its name. Whether the
// name still leads to the open file is asked before a record when kCheckInterval has passed since it
// was last asked (and at Finish), not before every record: at full line rate that question would cost
// as much as the write. The records written since it was last asked are kept until it is asked again;
// if the file they went to was removed, they are written again into the new one, so none is lost.
// (After a rename they are in the renamed file, where logrotate expects the last ones.)
//
// Used by the reception thread only, while connected; Finish runs after that thread has ended.

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

class CFileException;
class CStdioFile;

class CLogWriter {
public:
    // Kept while writing fails: hours of a gate's traffic, minutes of a reader at full line rate.
    static constexpr size_t kMaxPendingBytes = 16 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kCheckInterval{50};
    using ErrorReport = std::function<void(const CFileException&)>;

    CLogWriter(CStdioFile& file, ErrorReport fnReport);

    // strText: a record and its forward character.
    void Write(std::string_view strText);
    // A last try for the records still kept, without a report: the connection is ending.
    void Finish();

    size_t PendingCount() const { return m_pending.size(); }
    // Records that did not fit while writing failed; they are lost.
    size_t DroppedCount() const { return m_nDropped; }

private:
    bool WritePending(bool bReport);
    bool TryWrite(std::string_view strText, bool bReport);
    // Opens the name again if the file moved, writing again what went into a removed file; throws.
    void FollowTheName(bool bNow);
    void Keep(std::string_view strText);

    CStdioFile& m_file;
    ErrorReport m_fnReport;
    std::deque<std::string> m_pending;
    std::deque<std::string> m_sinceCheck;  // written since the name was last found to lead to the file
    std::chrono::steady_clock::time_point m_lastCheck{};  // none yet: the first record asks
    size_t m_nPendingBytes = 0;
    size_t m_nDropped = 0;
    bool m_bReported = false;
};
