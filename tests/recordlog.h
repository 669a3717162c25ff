/*
 * Collects records in memory so that a test on another thread can wait for them and read them. The
 * callable from Factory stores the settings it is given and returns a Step, whose Handle appends
 * to the shared list and wakes WaitFor. One mutex guards list and settings. The log must outlive
 * the callable and its steps, which refer back to it.
 */
#pragma once
// The records that reach the record step, as the reception thread hands them over, for the engine
// tests on both platforms.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/receptionsettings.h"
#include "engine/recordstep.h"

class CRecordLog {
public:
    RecordStepFactory Factory() {
        return [this](const CReceptionSettings& settings) {
            {
                std::lock_guard lock(m_mutex);
                m_settings = settings;
            }
            return std::make_unique<Step>(*this);
        };
    }
    // Counts from the last Clear, not from this call, and returns false if the timeout passes
    // first.
    bool WaitFor(size_t nCount, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] { return m_records.size() >= nCount; });
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_records.clear();
    }
    std::vector<std::string> Records() {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    CReceptionSettings Settings() {
        std::lock_guard lock(m_mutex);
        return m_settings;
    }

private:
    struct Step : CRecordStep {
        explicit Step(CRecordLog& log) : m_log(log) {}
        void Handle(const std::string& strData) override {
            std::lock_guard lock(m_log.m_mutex);
            m_log.m_records.push_back(strData);
            m_log.m_cv.notify_all();
        }
        CRecordLog& m_log;
    };
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_records;
    CReceptionSettings m_settings;
};
