#pragma once
// Headless Wayland desktops for the typing tests: a compositor (sway, weston, KWin or mutter) in a
// fresh runtime folder, with private D-Bus buses where the desktop needs them, and a native target
// window that writes down what it receives.
//
// While a CWaylandSession lives, this process's XDG_RUNTIME_DIR, WAYLAND_DISPLAY and
// DBUS_SESSION_BUS_ADDRESS name the session (so the program's keyboard finds it); its end stops every
// process that runs with that runtime folder, whoever started it (D-Bus starts portals on demand),
// and removes the folder.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

class CWaylandSession {
public:
    // kWestonWithBus: weston with a session bus of its own, on which D-Bus starts the installed
    // services on demand (the portals, GNOME's backend among them; the notification service).
    // kGnomeShell: GNOME's shell on mutter.
    enum Kind { kSway, kWeston, kWestonWithBus, kKWin, kMutter, kGnomeShell };

    // strLayout: the desktop's keyboard layout (an XKB layout name, or the test layout "skarntest"),
    // where the desktop sets one; for GNOME's shell its input sources ("us,de"), the last of them
    // used most recently. fakeInputPrograms: executables that KWin lets use its fake input,
    // each by a desktop file of the session's own. bXWayland: KWin or mutter starts XWayland, whose
    // display XDisplay() names. dataDirs: folders KDE looks in first for installed desktop files (each
    // holding applications/).
    explicit CWaylandSession(Kind kind, const std::string& strLayout = "us",
                             const std::vector<std::string>& fakeInputPrograms = {}, bool bXWayland = false,
                             const std::vector<std::filesystem::path>& dataDirs = {});
    ~CWaylandSession();
    CWaylandSession(const CWaylandSession&) = delete;
    CWaylandSession& operator=(const CWaylandSession&) = delete;

    // False when the compositor did not come up; Log() then says why.
    bool Ready() const { return !m_strDisplay.empty(); }
    std::string Log() const;
    const std::filesystem::path& Dir() const { return m_dir; }
    // The X display of the session's XWayland (":1", ...), once it is up; empty without one.
    std::string XDisplay() const;
    // The authority file a client of that display needs; empty when it needs none.
    std::string XAuthority() const;

    // Starts a program in the session, its output and errors into files; its process id.
    pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& out,
                const std::filesystem::path& err, const std::map<std::string, std::string>& env = {});

private:
    void Start(const std::string& strLayout, const std::vector<std::string>& fakeInputPrograms,
               bool bXWayland, const std::vector<std::filesystem::path>& dataDirs);
    bool StartBus(const std::string& strName, std::string& strAddress);
    bool SetInputSources(const std::string& strLayouts);
    bool WaitForSocket(const std::string& strName, pid_t pid);
    void StopAll();
    void SetEnv(const char* pszName, const std::string& strValue);

    Kind m_kind;
    std::filesystem::path m_dir;
    std::string m_strDisplay;
    std::string m_strError;
    std::map<std::string, std::string> m_env;  // what every program in the session gets
    std::vector<pid_t> m_pids;
    std::map<std::string, std::pair<bool, std::string>> m_oldEnv;
};

// The target window: what it received, and how many keys it sees held down.
class CWaylandTarget {
public:
    CWaylandTarget(CWaylandSession& session, const std::string& strName);
    // True once the window has an event line starting with strEvent (within the time-out).
    bool WaitFor(const std::string& strEvent, int nSeconds = 10) const;
    // What it received so far, once it holds at least nBytes (or after a time-out).
    std::string Received(size_t nBytes) const;
    // True once the window has the keyboard focus (its last focus event was "enter").
    bool WaitForFocus(int nSeconds = 10) const;
    // Keys held down after its last key event.
    int KeysDown() const;
    std::string Events() const;

private:
    std::filesystem::path m_out, m_err;
};
