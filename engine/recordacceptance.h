#pragma once
// Decides, for each framed record, whether it is delivered: the length limits, the redundancy rule
// (deliver at the N-th identical read in a row), the double-read lock (a repeat of the last delivered
// record within D tenths of a second is held back) and the drop-equal filter (a record equal to the
// one framed just before it is dropped). Plain code over byte strings; the clock is injected.
//
// For each framed record r, in this order:
//   Bookkeeping(r);              with r exactly as framed
//   rewrite r into r';
//   if (Passes(r')) { Accepted(r'); deliver r'; }

#include <cstdint>
#include <string>

#include "engine/stopwatch.h"

struct CReceptionSettings;

class CRecordAcceptance {
public:
    CRecordAcceptance(const CReceptionSettings& settings, const CClock& clock = CClock::System());

    void Bookkeeping(const std::string& strData);
    bool Passes(const std::string& strOutData) const;
    void Accepted(const std::string& strOutData);

private:
    // The redundancy count is complete: N is 1, or this is the N-th identical read in a row.
    bool CountComplete() const;

    // Settings, adjusted for this connection.
    int32_t m_iMaxChar;
    int32_t m_iMinChar;
    uint32_t m_iRedundanz;  // N
    bool m_bDoppelteFiltern;
    uint32_t m_iDoppel;  // D, tenths of a second

    std::string m_strPrevData;     // the previous framed record, as framed
    std::string m_strPrevOutData;  // the last delivered record, as delivered
    int32_t m_iEqualCount = 0;
    bool m_bLocked = false;
    CStopWatch m_StopWatch;
};
