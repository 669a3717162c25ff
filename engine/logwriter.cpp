#include "engine/logwriter.h"

#include <algorithm>

#include "platform/stdiofile.h"

namespace {

// SaveTo hands the records over in appends of about this size, so that a disk that fills up on the
// way keeps as many as fit.
constexpr size_t kSaveBatchBytes = 64 * 1024;

}  // namespace

void CKeptRecords::Keep(std::string_view strText) {
    if (m_nBytes + strText.size() > kMaxBytes) {
        ++m_nDropped;
        return;
    }
    m_records.emplace_back(strText);
    m_nBytes += strText.size();
}

void CKeptRecords::KeepBefore(const std::deque<std::string>& records) {
    m_records.insert(m_records.begin(), records.begin(), records.end());
    for (const std::string& strRecord : records)
        m_nBytes += strRecord.size();
}

void CKeptRecords::PopFront() {
    m_nBytes -= m_records.front().size();
    m_records.pop_front();
}

CKeptRecords::Saved CKeptRecords::SaveTo(const std::string& strPath) {
    Saved saved;
    auto fail = [&](const CFileException& e) {
        saved.nFailed = m_records.size();
        saved.cause = e.m_cause;
        saved.lOsError = e.m_lOsError;
    };
    CStdioFile file;
    CFileException error;
    if (!file.Open(strPath, CStdioFile::modeCreate | CStdioFile::modeNoTruncate | CStdioFile::modeWrite,
                   &error)) {
        fail(error);
        return saved;
    }
    try {
        while (!m_records.empty()) {
            size_t nBatch = 0, nBytes = 0;
            for (; nBatch < m_records.size() && nBytes < kSaveBatchBytes; ++nBatch) {
                file.WriteString(m_records[nBatch]);
                nBytes += m_records[nBatch].size();
            }
            file.Flush();
            for (size_t i = 0; i < nBatch; ++i)
                PopFront();
            saved.nWritten += nBatch;
        }
        file.Sync();
        file.Close();
    } catch (const CFileException& e) {
        fail(e);
    }
    return saved;
}

CLogWriter::CLogWriter(CStdioFile& file, CKeptRecords& kept, ErrorReport fnReport, bool bSync)
    : m_file(file), m_kept(kept), m_fnReport(std::move(fnReport)), m_bSync(bSync) {
    if (m_file.IsOpen())
        m_kept.m_strLogName = m_file.GetFilePath();
    // Records an earlier connection could not write go first, at once.
    if (!m_kept.Empty())
        m_checkDue = Clock::now();
    m_timer = std::thread(&CLogWriter::Timer, this);
}

CLogWriter::CLogWriter(CStdioFile& file, ErrorReport fnReport)
    : CLogWriter(file, m_ownKept, std::move(fnReport)) {}

CLogWriter::~CLogWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_bStopping = true;
    }
    m_wake.notify_one();
    if (m_timer.joinable())
        m_timer.join();
}

void CLogWriter::Write(std::string_view strText) {
    std::unique_lock lock(m_mutex);
    const Clock::time_point checkDue = m_checkDue, syncDue = m_syncDue;
    if (m_bNameLost || !WritePending(true) || !TryWrite(strText, true)) {
        m_kept.Keep(strText);
        if (m_checkDue == Clock::time_point::max())
            m_checkDue = Clock::now() + kCheckInterval;  // the timer tries again
    }
    const bool bWake = m_checkDue != checkDue || m_syncDue != syncDue;
    lock.unlock();
    if (bWake)
        m_wake.notify_one();
}

void CLogWriter::Finish() {
    {
        std::lock_guard lock(m_mutex);
        m_bStopping = true;
    }
    m_wake.notify_one();
    if (m_timer.joinable())
        m_timer.join();
    std::unique_lock lock(m_mutex);
    // The last records may have gone into a file removed since the name was last asked about.
    if (FollowTheName(false))
        WritePending(false);
    if (m_syncDue != Clock::time_point::max())
        Sync(lock);
}

size_t CLogWriter::PendingCount() const {
    std::lock_guard lock(m_mutex);
    return m_kept.Count();
}

size_t CLogWriter::DroppedCount() const {
    std::lock_guard lock(m_mutex);
    return m_kept.DroppedCount();
}

size_t CLogWriter::SyncCount() const {
    std::lock_guard lock(m_mutex);
    return m_nSyncs;
}

size_t CLogWriter::CheckCount() const {
    std::lock_guard lock(m_mutex);
    return m_nChecks;
}

// Sleeps until a check or a sync is due; with nothing written it sleeps until the next record.
void CLogWriter::Timer() {
    std::unique_lock lock(m_mutex);
    while (!m_bStopping) {
        const Clock::time_point due = std::min(m_checkDue, m_syncDue);
        if (due == Clock::time_point::max())
            m_wake.wait(lock);
        else
            m_wake.wait_until(lock, due);
        if (m_bStopping)
            break;
        const Clock::time_point now = Clock::now();
        if (m_checkDue <= now) {
            const bool bWritten = !m_sinceCheck.empty();
            m_checkDue = Clock::time_point::max();
            ++m_nChecks;
            if (FollowTheName(true))
                WritePending(true);
            // A name that cannot be opened, or records that cannot be written: tried again. While
            // records stream in, the next look is due an interval later without a wake from Write,
            // so a stream costs the writer one wake a check; the look after the last record ends it.
            if (m_bNameLost || !m_kept.Empty() || bWritten)
                m_checkDue = now + kCheckInterval;
        }
        if (m_syncDue <= now)
            Sync(lock);
    }
}

bool CLogWriter::WritePending(bool bReport) {
    while (!m_kept.Empty()) {
        if (!TryWrite(m_kept.Front(), bReport))
            return false;
        m_kept.PopFront();
    }
    return true;
}

bool CLogWriter::TryWrite(std::string_view strText, bool bReport) {
    try {
        m_file.WriteString(strText);
        m_file.Flush();
    } catch (const CFileException& e) {
        Report(e, bReport);
        return false;
    }
    m_sinceCheck.emplace_back(strText);
    if (m_checkDue == Clock::time_point::max() || (m_bSync && m_syncDue == Clock::time_point::max())) {
        const Clock::time_point now = Clock::now();
        if (m_checkDue == Clock::time_point::max())
            m_checkDue = now + kCheckInterval;
        // A lone record is synced with its check; a stream once per sync interval.
        if (m_bSync && m_syncDue == Clock::time_point::max())
            m_syncDue = std::max(m_lastSync + kSyncInterval, now + kCheckInterval);
    }
    return true;
}

bool CLogWriter::FollowTheName(bool bReport) {
    CStdioFile::Move move = CStdioFile::Move::none;
    try {
        move = m_file.ReopenIfMoved();
    } catch (const CFileException& e) {
        // Where the records since the last question went is not known: they wait, with those after
        // them, for a file that can be written. (Renamed away, they are then in both files.)
        m_kept.KeepBefore(m_sinceCheck);
        m_sinceCheck.clear();
        m_bNameLost = true;
        Report(e, bReport);
        return false;
    }
    m_bNameLost = false;
    if (move == CStdioFile::Move::removed) {
        for (; !m_sinceCheck.empty(); m_sinceCheck.pop_front()) {
            try {
                m_file.WriteString(m_sinceCheck.front());
                m_file.Flush();
            } catch (const CFileException& e) {
                m_kept.KeepBefore(m_sinceCheck);
                m_sinceCheck.clear();
                Report(e, bReport);
                return false;
            }
        }
        if (m_bSync && m_syncDue == Clock::time_point::max())
            m_syncDue = Clock::now();
    }
    m_sinceCheck.clear();
    return true;
}

void CLogWriter::Report(const CFileException& e, bool bReport) {
    if (!bReport || m_bReported)
        return;
    m_bReported = true;
    if (m_fnReport)
        m_fnReport(e);
}

// Only the timer, and Finish once the timer has ended, open the file again: the descriptor stays
// while the lock is let go for the sync.
void CLogWriter::Sync(std::unique_lock<std::mutex>& lock) {
    m_syncDue = Clock::time_point::max();
    m_lastSync = Clock::now();
    lock.unlock();
    bool bFailed = false;
    CFileException error;
    try {
        m_file.Sync();
    } catch (const CFileException& e) {
        bFailed = true;
        error = e;
    }
    lock.lock();
    ++m_nSyncs;
    if (bFailed)
        Report(error, true);
}
