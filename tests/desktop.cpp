/*
 * Runs a tray and a window manager as child processes and looks at the X screen from outside.
 * CTrayHost and CWindowManager each own a CDesktopProgram that spawns its child on construction;
 * they then poll until the desktop shows the effect, and on destruction until it is gone. The
 * window lookups filter a new ScreenWindows list per call, so a centre passed on to ClickAt is
 * only as current as that list.
 */
#include "tests/desktop.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QSystemTrayIcon>
#include <cstdlib>
#include <cstring>

#include "tests/uisupport.h"
#include "tests/xscreen.h"

extern char** environ;

namespace uitest {

using xscreen::CXConnection;

CDesktopProgram::CDesktopProgram(const std::vector<std::string>& args) {
    // The pointers borrow the strings in args, which outlive the spawn call; the list must end
    // with a null pointer.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        m_pid = -1;
}

CDesktopProgram::~CDesktopProgram() {
    Stop();
}

void CDesktopProgram::Stop() {
    // The check matters: kill with -1 would signal every process the user may signal. Resetting
    // m_pid below makes a second Stop, such as the destructor's, do nothing.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

CTrayHost::CTrayHost()
    : m_program({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "100",
                 "--height", "24"}) {
    WaitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
}

CTrayHost::~CTrayHost() {
    // Stopped here because the member's own destructor runs only after this body, too late for the
    // wait below.
    m_program.Stop();
    WaitUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); });
}

bool CTrayHost::Running() const {
    return m_program.Started() && QSystemTrayIcon::isSystemTrayAvailable();
}

CWindowManager::CWindowManager() : m_program({"openbox", "--sm-disable"}) {
    m_bRunning = m_program.Started() && WaitUntil(WindowManagerRunning);
}

CWindowManager::~CWindowManager() {
    m_program.Stop();
    WaitUntil([] { return !CXConnection().SelectionOwned("WM_S0"); });
}

// The root's check property outlives a window manager that ended (the server runs with -noreset): it
// counts only while the window it names is there and names itself, and the manager's selection is held.
bool WindowManagerRunning() {
    const CXConnection conn;
    const xcb_atom_t check = conn.Atom("_NET_SUPPORTING_WM_CHECK");
    const std::string strCheck = conn.Property(conn.Root(), check);
    // A window id is 32 bits, so a missing or odd-sized property fails here, before the copy.
    if (strCheck.size() != 4 || !conn.SelectionOwned("WM_S0"))
        return false;
    uint32_t window = 0;
    std::memcpy(&window, strCheck.data(), 4);
    return conn.Property(window, check) == strCheck;
}

std::vector<ScreenWindow> ScreenWindows() {
    std::vector<ScreenWindow> windows;
    for (const xscreen::Window& w : xscreen::Windows()) {
        // Halves round down: x 10 and width 25 give a centre x of 22.
        windows.push_back(ScreenWindow{w.id, w.strName, w.strClass,
                                       QPoint(w.x + w.width / 2, w.y + w.height / 2),
                                       QSize(w.width, w.height), w.bViewable});
    }
    return windows;
}

std::optional<ScreenWindow> WindowNamed(const std::string& strName) {
    for (const ScreenWindow& window : ScreenWindows()) {
        // With duplicate names the first in list order wins, viewable or not.
        if (window.strName == strName)
            return window;
    }
    return std::nullopt;
}

std::optional<QPoint> FindViewableWindowCenter(QSize size) {
    for (const ScreenWindow& window : ScreenWindows()) {
        if (window.bViewable && window.size == size)
            return window.center;
    }
    return std::nullopt;
}

bool ViewableWindowTitled(const char* pszTitle) {
    const std::optional<ScreenWindow> window = WindowNamed(pszTitle);
    return window && window->bViewable;
}

void ClickAt(QPoint point, uint8_t button) {
    const CXConnection conn;
    xcb_connection_t* pConn = conn.get();
    // The pointer moves first, since the button events carry no position; detail 0 makes the
    // coordinates absolute.
    xcb_test_fake_input(pConn, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, conn.Root(),
                        static_cast<int16_t>(point.x()), static_cast<int16_t>(point.y()), 0);
    xcb_test_fake_input(pConn, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(pConn, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    conn.Sync();
}

void Iconify(uint32_t window) {
    xscreen::Iconify(window);
}

}  // namespace uitest
