#pragma once
// The termios side of the serial port: line settings through termios2, which takes any speed.
// Kept apart because the kernel's termios2 header cannot share a source file with <termios.h>.

#include "platform/commport.h"

struct termios2;

// Puts the settings into a line's termios, leaving what they do not name as it was. False when a
// setting has no termios form (an unknown code, 1.5 stop bits, speed 0).
bool MakeLineTermios(termios2& tio, const CommState& state);

bool ReadCommLine(int fd, CommState& state);
bool WriteCommLine(int fd, const CommState& state);
bool FlushCommLine(int fd);
