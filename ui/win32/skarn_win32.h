#pragma once
// The application on Win32: makes the main window, runs the message loop that drives it (and every
// window of the program) until the window's close path has run, and ends the program. A console's
// close and Ctrl+C, and the end of the user's session, close the window by its close path too, so the
// port is closed and the log file written out.

#include "resources/winapi_win32.h"

class CSkarnApp {
public:
    // The program's exit code.
    int InitInstance(int nCmdShow);
};
