#include "resources/winapi_win32.h"

#include <ctime>

#include "platform/clock.h"

namespace {

class CSystemClock : public CClock {
public:
    // Milliseconds since the machine started, sleep included: ample for tenths of a second.
    int64_t Steady100ns() const override { return static_cast<int64_t>(::GetTickCount64()) * 10'000; }

    int64_t UnixTime() const override { return static_cast<int64_t>(std::time(nullptr)); }
};

}  // namespace

const CClock& CClock::System() {
    static const CSystemClock clock;
    return clock;
}
