#pragma once
// The work done for each framed record: the equality bookkeeping, the rewriting, the acceptance tests
// and the delivery to the outputs. The reception thread makes one per connection, from the settings it
// read at its start, and hands it every framed record in the order framed.

#include <functional>
#include <memory>
#include <string>

struct CReceptionSettings;

class CRecordStep {
public:
    virtual ~CRecordStep() = default;
    virtual void Handle(const std::string& strData) = 0;
};

using RecordStepFactory = std::function<std::unique_ptr<CRecordStep>(const CReceptionSettings&)>;
