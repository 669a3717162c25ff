/*
 * Asks the kernel for the terminal's output speed, giving 0 when the ioctl fails.
 */
#include "tests/ptyspeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

uint32_t PtySlaveSpeed(int master) {
    termios2 tio{};
    return ::ioctl(master, TCGETS2, &tio) == 0 ? tio.c_ospeed : 0;
}
