#pragma once
// The clocks that record handling reads: a steady clock for the double-read lock, which setting the
// wall clock (a time-server step, the end of daylight saving time) cannot move, and the calendar time
// for the date placeholder. Record handling takes a clock as an argument, so tests can set the time.

#include <cstdint>

class CClock {
public:
    virtual ~CClock() = default;
    // Time since an arbitrary start, in units of 100 ns; it never goes back, and it runs on while the
    // machine sleeps.
    virtual int64_t Steady100ns() const = 0;
    // Seconds since 1970-01-01 00:00 UTC.
    virtual int64_t UnixTime() const = 0;

    // The machine's clocks.
    static const CClock& System();
};
