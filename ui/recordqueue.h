#pragma once
// The records that the reception thread has handed to the text area and that the window's thread has
// not shown yet: the newest of them, in order, at most nMax records and nMaxBytes bytes (the newest
// record always stays), each record kept to its first nMaxRecordBytes bytes. The first record put in while
// the window's thread is not watching asks for one wake of it; the ones after it ride along with that wake.
// While records stream in, the window's thread takes them once per frame and looks again a frame later by
// itself, so a stream costs no wake at all.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

class CRecordQueue {
public:
    explicit CRecordQueue(size_t nMax, size_t nMaxBytes = SIZE_MAX, size_t nMaxRecordBytes = SIZE_MAX)
        : m_nMax(nMax), m_nMaxBytes(nMaxBytes), m_nMaxRecordBytes(nMaxRecordBytes) {}

    // From any thread. True when the window's thread is to be woken for it.
    bool Put(const std::string& strRecord) {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(strRecord.substr(0, m_nMaxRecordBytes));
        m_nBytes += m_waiting.back().size();
        while (m_waiting.size() > 1 && (m_waiting.size() > m_nMax || m_nBytes > m_nMaxBytes)) {
            m_nBytes -= m_waiting.front().size();
            m_waiting.pop_front();
        }
        const bool bWake = !m_bWakeSent;
        m_bWakeSent = true;
        return bWake;
    }
    // Everything waiting, oldest first. A taker that took any looks again a frame later, so the records
    // put in meanwhile wake nobody; when it took none, the next Put wakes it.
    std::deque<std::string> TakeAll() {
        std::deque<std::string> records;
        std::lock_guard lock(m_mutex);
        records.swap(m_waiting);
        m_nBytes = 0;
        m_bWakeSent = !records.empty();
        return records;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_waiting.clear();
        m_nBytes = 0;
    }
    size_t Size() const {
        std::lock_guard lock(m_mutex);
        return m_waiting.size();
    }

private:
    const size_t m_nMax, m_nMaxBytes, m_nMaxRecordBytes;
    mutable std::mutex m_mutex;  // guards the three below
    std::deque<std::string> m_waiting;
    size_t m_nBytes = 0;       // of the records in m_waiting
    bool m_bWakeSent = false;  // the window's thread knows that records wait
};
