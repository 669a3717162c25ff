#pragma once
// What the reception thread does with each framed record: the equality bookkeeping with the record as
// framed, the rewriting rules, the acceptance tests on the rewritten record and, if it passes, the
// acceptance updates and the delivery to the outputs.

#include "engine/recordacceptance.h"
#include "engine/recorddelivery.h"
#include "engine/recordstep.h"

class CRecordPipeline : public CRecordStep {
public:
    CRecordPipeline(const CReceptionSettings& settings, CRecordDelivery delivery,
                    const CClock& clock = CClock::System());

    void Handle(const std::string& strData) override;

private:
    const CClock& m_clock;
    CRecordAcceptance m_acceptance;
    CRecordDelivery m_delivery;
};
