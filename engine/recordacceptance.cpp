/*
 * Keeps the state that links one record to the next: the previous framed record, the last
 * delivered one, a count of equal reads and a stopwatch. Bookkeeping updates count and lock,
 * Passes only reads them, and Accepted starts a new round after a delivery.
 */
#include "engine/recordacceptance.h"

#include "engine/receptionsettings.h"

CRecordAcceptance::CRecordAcceptance(const CReceptionSettings& settings, const CClock& clock)
    : m_iMaxChar(settings.iMaxChar),
      m_iMinChar(settings.iMinChar),
      m_iRedundanz(settings.iRedundanz),
      m_bDoppelteFiltern(settings.bDoppelteFiltern),
      m_iDoppel(settings.iDoppel),
      m_StopWatch(clock) {
    // The filter replaces the lock and the redundancy rule while it is on; the stored settings stay.
    if (m_bDoppelteFiltern) {
        m_iDoppel = 0;
        m_iRedundanz = 1;
    }
}

bool CRecordAcceptance::CountComplete() const {
    // With N = 3 the count runs 0, 1, 2 and is complete at 2. N = 0 never completes, so nothing
    // passes.
    return m_iRedundanz == 1 || (m_iRedundanz >= 2 && int64_t{m_iEqualCount} == int64_t{m_iRedundanz} - 1);
}

void CRecordAcceptance::Bookkeeping(const std::string& strData) {
    if (strData == m_strPrevData) {
        ++m_iEqualCount;
        // With the filter on D is 0, so the next test cannot undo this lock; only a different
        // record clears it.
        if (m_bDoppelteFiltern)
            m_bLocked = true;
        if (strData == m_strPrevOutData && m_iDoppel > 0 && CountComplete())
            m_bLocked = m_StopWatch.GetElapsed() <= int64_t{m_iDoppel};
    } else {
        if (m_iDoppel > 0)
            m_StopWatch.Start();
        m_bLocked = false;
        m_iEqualCount = 0;
    }
    m_strPrevData = strData;
}

bool CRecordAcceptance::Passes(const std::string& strOutData) const {
    const int64_t nLength = static_cast<int64_t>(strOutData.size());
    // Both limits are inclusive, and a maximum of 0 means no upper limit.
    const bool bLength = nLength >= m_iMinChar && (m_iMaxChar == 0 || nLength <= m_iMaxChar);
    return bLength && CountComplete() && !m_bLocked;
}

void CRecordAcceptance::Accepted(const std::string& strOutData) {
    if (int64_t{m_iEqualCount} == int64_t{m_iRedundanz} - 1)
        m_iEqualCount = -1;
    m_StopWatch.Reset();
    m_strPrevOutData = strOutData;
}
