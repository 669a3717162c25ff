#pragma once
// The application: runs the main window as one modal dialog and ends the program when it closes.
// SIGTERM, SIGINT and SIGHUP close the window by its close path, so the port is closed and the log
// file written out.

class CSkarnApp {
public:
    // The program's exit code.
    int InitInstance(int argc, char** argv);
};
