/*
 * Plays the system's default beep and keeps an atomic count of calls.
 */
#include "resources/winapi_win32.h"

#include <atomic>

#include "platform/beep.h"

namespace {

std::atomic<unsigned long> g_nBeeps{0};

}  // namespace

void MessageBeep() {
    ++g_nBeeps;
    ::MessageBeep(MB_OK);
}

unsigned long BeepCount() {
    return g_nBeeps;
}
