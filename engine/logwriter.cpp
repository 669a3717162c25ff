#include "engine/logwriter.h"

#include "platform/stdiofile.h"

CLogWriter::CLogWriter(CStdioFile& file, ErrorReport fnReport)
    : m_file(file), m_fnReport(std::move(fnReport)) {}

void CLogWriter::Write(std::string_view strText) {
    if (!WritePending(true) || !TryWrite(strText, true))
        Keep(strText);
}

void CLogWriter::Finish() {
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
        m_file.ReopenIfMoved();
        m_file.WriteString(strText);
        m_file.Flush();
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
