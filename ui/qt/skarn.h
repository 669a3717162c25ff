#pragma once
// The application: runs the main window in the application's event loop and ends the program when the
// window's close path has run. SIGTERM, SIGINT and SIGHUP close the window by its close path, so the
// port is closed and the log file written out; so does the loss of the display server. Without a
// display the program says so in one line and ends with status 1. A start in a session where the
// program already runs brings that one's window back (out of the tray too) and ends with status 0.

class CSkarnApp {
public:
    // The program's exit code.
    int InitInstance(int argc, char** argv);
};
