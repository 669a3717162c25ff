#pragma once
// The line speed of a pseudo-terminal's slave, read through its master.

#include <cstdint>

uint32_t PtySlaveSpeed(int master);
