/*
 * Runs one framed record through counting, rewriting, testing and delivery in a single call.
 */
#include "engine/recordpipeline.h"

#include "engine/recordrewriter.h"

CRecordPipeline::CRecordPipeline(const CReceptionSettings& settings, CRecordDelivery delivery,
                                 const CClock& clock)
    : m_clock(clock), m_acceptance(settings, clock), m_delivery(delivery) {}

void CRecordPipeline::Handle(const std::string& strData) {
    m_acceptance.Bookkeeping(strData);
    std::string strOutData = strData;
    RewriteRecord(strOutData, m_clock);
    if (!m_acceptance.Passes(strOutData))
        return;
    // Done before Deliver, so the time spent typing already counts towards the double-read lock.
    m_acceptance.Accepted(strOutData);
    m_delivery.Deliver(strOutData);
}
