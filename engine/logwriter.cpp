#include "engine/logwriter.h"

#include "platform/stdiofile.h"

CLogWriter::CLogWriter(CStdioFile& file, ErrorReport fnReport)
    : m_file(file), m_fnReport(std::move(fnReport)) {}

void CLogWriter::Write(std::string_view strText) {
    if (!WritePending(true) || !TryWrite(strText, true))
        Keep(strText);
}

void CLogWriter::Finish() {
    // The last records may have gone into a file removed since the name was last asked about.
    try {
        FollowTheName(true);
    } catch (const CFileException&) {
        // they wait with the rest for the last try below
    }
    WritePending(false);
}

bool CLogWriter::WritePending(bool bReport) {
    while (!m_pending.empty()) {
        if (!TryWrite(m_pending.front(), bReport))
            return false;
        m_nPendingBytes -= m_pending.front().size();
        m_pending.pop_front();
    }
    return true;
}

bool CLogWriter::TryWrite(std::string_view strText, bool bReport) {
    try {
        FollowTheName(false);
        m_file.WriteString(strText);
        m_file.Flush();
        m_sinceCheck.emplace_back(strText);
        return true;
    } catch (const CFileException& e) {
        if (bReport && !m_bReported) {
            m_bReported = true;
            if (m_fnReport)
                m_fnReport(e);
        }
        return false;
    }
}

void CLogWriter::FollowTheName(bool bNow) {
    const auto now = std::chrono::steady_clock::now();
    if (!bNow && now - m_lastCheck < kCheckInterval)
        return;
    try {
        if (m_file.ReopenIfMoved() == CStdioFile::Move::removed) {
            for (const std::string& strRecord : m_sinceCheck) {
                m_file.WriteString(strRecord);
                m_file.Flush();
            }
        }
    } catch (const CFileException&) {
        // Where the records since the last question went is not known: they wait, with those after
        // them, for a file that can be written. (Renamed away, they are then in both files.)
        m_pending.insert(m_pending.begin(), m_sinceCheck.begin(), m_sinceCheck.end());
        for (const std::string& strRecord : m_sinceCheck)
            m_nPendingBytes += strRecord.size();
        m_sinceCheck.clear();
        throw;
    }
    m_sinceCheck.clear();
    m_lastCheck = now;
}

// The oldest records are kept when the limit is reached, so that the file stays in order up to a
// gap at the end, rather than with a gap in its middle.
void CLogWriter::Keep(std::string_view strText) {
    if (m_nPendingBytes + strText.size() > kMaxPendingBytes) {
        ++m_nDropped;
        return;
    }
    m_pending.emplace_back(strText);
    m_nPendingBytes += strText.size();
}
