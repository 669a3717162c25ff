#pragma once
// The desktop around the program in the window tests: trayer as the notification area, openbox as the
// window manager, and what an X client sees of other programs' windows (found through the server, as
// a user's tools would find them), with XTEST clicks on the screen.

#include <sys/types.h>

#include <QPoint>
#include <QSize>
#include <optional>
#include <string>
#include <vector>

namespace uitest {

// A program of the desktop, started for the life of the object and ended with it.
class CDesktopProgram {
public:
    explicit CDesktopProgram(const std::vector<std::string>& args);
    ~CDesktopProgram();
    CDesktopProgram(const CDesktopProgram&) = delete;
    CDesktopProgram& operator=(const CDesktopProgram&) = delete;
    bool Started() const { return m_pid > 0; }
    void Stop();

private:
    pid_t m_pid = -1;
};

// trayer as the notification area.
class CTrayHost {
public:
    CTrayHost();
    ~CTrayHost();
    bool Running() const;

private:
    CDesktopProgram m_program;
};

// openbox as the window manager: it frames, iconifies and restores windows.
class CWindowManager {
public:
    CWindowManager();
    // Waits until the server has let the manager go: until then a window mapped by the next test
    // would be handed to a manager that no longer runs, and never be mapped.
    ~CWindowManager();
    bool Running() const { return m_bRunning; }

private:
    CDesktopProgram m_program;
    bool m_bRunning = false;
};

struct ScreenWindow {
    uint32_t id = 0;
    std::string strName;   // WM_NAME
    std::string strClass;  // the instance part of WM_CLASS
    QPoint center;         // on the screen
    QSize size;
    bool bViewable = false;
};

// Every window below the root, frames and windows that other windows took in included.
std::vector<ScreenWindow> ScreenWindows();
std::optional<ScreenWindow> WindowNamed(const std::string& strName);
// The centre of a viewable window of the given size: a tray icon that the tray host has taken in.
std::optional<QPoint> FindViewableWindowCenter(QSize size);
bool ViewableWindowTitled(const char* pszTitle);

// A press and release of a mouse button at a point of the screen.
void ClickAt(QPoint point, uint8_t button);
// Asks the window manager to iconify a client window, as the title bar's button does.
void Iconify(uint32_t window);
// Whether the window manager runs (it names itself on the root window).
bool WindowManagerRunning();

}  // namespace uitest
