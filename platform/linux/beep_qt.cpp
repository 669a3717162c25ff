/*
 * Sounds the desktop's beep through Qt and counts each request, heard or not.
 */
#include <QApplication>
#include <atomic>

#include "platform/beep.h"

namespace {

std::atomic<unsigned long> g_nBeeps{0};

}  // namespace

void MessageBeep() {
    ++g_nBeeps;
    QApplication::beep();
}

unsigned long BeepCount() {
    return g_nBeeps;
}
