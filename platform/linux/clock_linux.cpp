/*
 * Serves one shared clock: steady time that keeps counting through a suspend, and Unix seconds.
 */
#include <time.h>

#include "platform/clock.h"

namespace {

class CSystemClock : public CClock {
public:
    int64_t Steady100ns() const override {
        timespec ts{};
        ::clock_gettime(CLOCK_BOOTTIME, &ts);
        // Rounds down to 100 ns units: 2 s and 250 ns give 20,000,002.
        return static_cast<int64_t>(ts.tv_sec) * 10'000'000 + ts.tv_nsec / 100;
    }

    int64_t UnixTime() const override { return static_cast<int64_t>(::time(nullptr)); }
};

}  // namespace

const CClock& CClock::System() {
    static const CSystemClock clock;
    return clock;
}
