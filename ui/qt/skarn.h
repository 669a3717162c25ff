#pragma once
// The application: runs the main window in the application's event loop and ends the program when the
// window's close path has run. SIGTERM, SIGINT and SIGHUP close the window by its close path, so the
// port is closed and the log file written out; so does the loss of the display server. Without a
// display the program says so in one line and ends with status 1.

class CSkarnApp {
public:
    // The program's exit code.
    int InitInstance(int argc, char** argv);
};
