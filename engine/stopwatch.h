#pragma once
// Measures the time since it was last started, in whole tenths of a second truncated toward zero.
// It runs on a steady clock, so setting the wall clock back never stretches the double-read lock.

#include <cstdint>

#include "platform/clock.h"

class CStopWatch {
public:
    explicit CStopWatch(const CClock& clock = CClock::System()) : m_clock(clock) {}
    virtual ~CStopWatch() = default;

    void Start() { m_ftStart = m_clock.Steady100ns(); }
    void Reset() { Start(); }
    // Tenths of a second since Start or Reset (since the clock's origin before either).
    int64_t GetElapsed() const { return (m_clock.Steady100ns() - m_ftStart) / 1'000'000; }

private:
    const CClock& m_clock;
    int64_t m_ftStart = 0;  // units of 100 ns
};
