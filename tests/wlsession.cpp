/*
 * Runs a headless Wayland compositor for a test in a private runtime folder, and test clients in
 * it that write down what they receive. Start prepares the folder and the environment, then the
 * D-Bus daemons a desktop needs, and the compositor last, because Spawn hands each child the
 * environment as it stands at that moment. A failed step leaves its reason in m_strError. The
 * runtime folder is also how StopAll recognises the session's processes, so they are stopped
 * before the environment is restored and the folder removed. The targets share nothing with the
 * test but their output files, which it polls.
 */
#include "tests/wlsession.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/testsupport.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::literals;

namespace {

// The socket name passed to weston, KWin, mutter and GNOME's shell; sway takes no name and chooses
// its own.
constexpr const char* kSocket = "wayland-skarn";

// The condition is tested before the clock, so it runs at least once even with a timeout of zero,
// and once more after the last sleep.
bool WaitUntil(std::chrono::milliseconds timeout, const auto& ready) {
    for (auto deadline = std::chrono::steady_clock::now() + timeout;;) {
        if (ready())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
}

// Works for children of this process only. waitpid returns 0 while the child runs; once it has
// ended the call reaps it, and later calls fail with -1, which still reads as not running.
bool Running(pid_t pid) {
    return ::waitpid(pid, nullptr, WNOHANG) == 0;
}

// The processes whose environment names this runtime folder, apart from this one.
std::vector<pid_t> ProcessesOf(const fs::path& dir) {
    // Compared with a whole variable, so that the folder skarn-test-7-1 does not match a process
    // of skarn-test-7-12.
    const std::string strMark = "XDG_RUNTIME_DIR=" + dir.string();
    std::vector<pid_t> pids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string strName = entry.path().filename();
        // Only the folders named by a number are processes; stoi would throw on names such as
        // "self".
        if (strName.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = std::stoi(strName);
        if (pid == ::getpid())
            continue;
        // The variables in environ are separated by null characters. For a process that has ended
        // or may not be read nothing comes out, and it is not listed.
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        std::string strVar;
        while (std::getline(in, strVar, '\0')) {
            if (strVar == strMark) {
                pids.push_back(pid);
                break;
            }
        }
    }
    return pids;
}

// sway refuses to run as root: as root, compositors start as the user nobody.
bool AsRoot() {
    return ::geteuid() == 0;
}

// The test layout: US with the Windows-1252 letters the tests type on AltGr and AltGr+Shift, so
// that routes bound to the desktop's layout can type them.
constexpr const char* kTestLayout = R"xkb(default partial alphanumeric_keys
xkb_symbols "basic" {
    include "us(basic)"
    name[Group1] = "Skarn test";
    key <AD01> { [ q, Q, ssharp, Zcaron ] };
    key <AD03> { [ e, E, EuroSign, eacute ] };
    key <AD07> { [ u, U, udiaeresis, Udiaeresis ] };
    key <AC01> { [ a, A, adiaeresis, Adiaeresis ] };
    key <AB03> { [ c, C, ccedilla, Ccedilla ] };
    key <AC02> { [ s, S, onehalf, ETH ] };
    include "level3(ralt_switch)"
};
)xkb";

}  // namespace

// When Start gives up early the object still exists, so the test can read Log and the destructor
// stops whatever was already started.
CWaylandSession::CWaylandSession(Kind kind, const std::string& strLayout,
                                 const std::vector<std::string>& fakeInputPrograms, bool bXWayland,
                                 const std::vector<fs::path>& dataDirs)
    : m_kind(kind), m_dir(MakeTempDir()) {
    Start(strLayout, fakeInputPrograms, bXWayland, dataDirs);
}

// The processes go first, since they still use the folder. The error code keeps a file that cannot
// be removed from throwing out of the destructor.
CWaylandSession::~CWaylandSession() {
    StopAll();
    // The flag tells a variable that was unset from one that was empty: the first is removed
    // again, the second set to "".
    for (const auto& [strName, old] : m_oldEnv) {
        if (old.first)
            ::setenv(strName.c_str(), old.second.c_str(), 1);
        else
            ::unsetenv(strName.c_str());
    }
    std::error_code ec;
    fs::remove_all(m_dir, ec);
}

// Changes this process, for the clients that the test opens in it, and m_env, for Spawn. Only the
// value from before the first call is kept: WAYLAND_DISPLAY is set once in Start and again in
// WaitForSocket, and the destructor must bring back the user's, not the first of these.
void CWaylandSession::SetEnv(const char* pszName, const std::string& strValue) {
    if (!m_oldEnv.count(pszName)) {
        const char* pszOld = std::getenv(pszName);
        m_oldEnv[pszName] = {pszOld != nullptr, pszOld ? pszOld : ""};
    }
    ::setenv(pszName, strValue.c_str(), 1);
    m_env[pszName] = strValue;
}

// Each early return leaves m_strError set and m_strDisplay empty. The variables must be set before
// the first Spawn, or the children would start with the user's own folders and buses.
void CWaylandSession::Start(const std::string& strLayout, const std::vector<std::string>& fakeInputPrograms,
                            bool bXWayland, const std::vector<fs::path>& dataDirs) {
    const fs::path home = m_dir / "home";
    // libxkbcommon looks for a user's layouts in the xkb folder below XDG_CONFIG_HOME, so
    // strLayout can name skarntest like an installed layout.
    fs::create_directories(home / ".config/xkb/symbols");
    WriteFile(home / ".config/xkb/symbols/skarntest", kTestLayout);
    ::chmod(m_dir.c_str(), 0700);
    // The compositor makes its socket here, and the value is the mark by which ProcessesOf finds
    // the session's processes.
    SetEnv("XDG_RUNTIME_DIR", m_dir.string());
    SetEnv("HOME", home.string());
    SetEnv("XDG_CONFIG_HOME", (home / ".config").string());
    SetEnv("XDG_CACHE_HOME", (home / ".cache").string());
    SetEnv("WAYLAND_DISPLAY", kSocket);
    // No session bus unless the desktop has one of its own: none of the user's is reached.
    SetEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (m_dir / "no-bus").string());

    // KWin and mutter hand their XWayland's display to the program they start; it writes it down and
    // stays until the session ends (mutter would end with it).
    const std::string strTellXDisplay = "printf \"%s\\n%s\\n\" \"$DISPLAY\" \"$XAUTHORITY\" > " +
                                        (m_dir / "xdisplay.tmp").string() + " && mv " +
                                        (m_dir / "xdisplay.tmp").string() + " " +
                                        (m_dir / "xdisplay").string() + "; exec sleep 600";
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    switch (m_kind) {
        case kSway: {
            WriteFile(m_dir / "sway.config",
                      "output HEADLESS-1 resolution 1280x800\ndefault_border none\nfocus_follows_mouse no\n"
                      "xwayland disable\n");
            // wlroots then runs without a screen, starts although there are no input devices, and
            // draws in software.
            env = {
                {"WLR_BACKENDS", "headless"}, {"WLR_LIBINPUT_NO_DEVICES", "1"}, {"WLR_RENDERER", "pixman"}};
            args = {"sway", "-c", (m_dir / "sway.config").string()};
            // sway must be able to create its socket in the folder, so setpriv is put in front
            // only when the folder could be given to nobody. The log is not affected: Spawn's file
            // actions open it before setpriv changes the user.
            if (AsRoot()) {
                const passwd* pNobody = ::getpwnam("nobody");
                if (pNobody && ::chown(m_dir.c_str(), pNobody->pw_uid, pNobody->pw_gid) == 0) {
                    args.insert(args.begin(),
                                {"setpriv", "--reuid=" + std::to_string(pNobody->pw_uid),
                                 "--regid=" + std::to_string(pNobody->pw_gid), "--clear-groups"});
                }
            }
            // sway names its socket itself (wayland-1, ...): found below and put in WAYLAND_DISPLAY.
            break;
        }
        // The same weston as below, with a session bus whose address must be in the environment
        // before the compositor starts.
        case kWestonWithBus: {
            std::string strBus;
            if (!StartBus("session-bus", strBus))
                return;
            SetEnv("DBUS_SESSION_BUS_ADDRESS", strBus);
            [[fallthrough]];
        }
        case kWeston:
            args = {"weston", "--backend=headless-backend.so", "--socket=" + std::string(kSocket),
                    "--idle-time=0"};
            break;
        case kKWin: {
            std::string strBus;
            if (!StartBus("session-bus", strBus))
                return;
            SetEnv("DBUS_SESSION_BUS_ADDRESS", strBus);
            std::string strDataDirs;
            // The caller's folders come first and so take precedence: /a and /b give "/a:/b:",
            // followed by the session's own share folder and the system's.
            for (const fs::path& dir : dataDirs)
                strDataDirs += dir.string() + ":";
            SetEnv("XDG_DATA_DIRS",
                   strDataDirs + (m_dir / "share").string() + ":/usr/local/share:/usr/share");
            SetEnv("XDG_CURRENT_DESKTOP", "KDE");
            WriteFile(home / ".config/kxkbrc", "[Layout]\nLayoutList=" + strLayout + "\nUse=true\n");
            // KWin offers its fake input only to an executable that a desktop file names with it.
            fs::create_directories(m_dir / "share/applications");
            // One desktop file per program, numbered so that none overwrites another:
            // skarntest0.desktop, skarntest1.desktop.
            for (size_t i = 0; i < fakeInputPrograms.size(); ++i) {
                WriteFile(m_dir / "share/applications" / ("skarntest" + std::to_string(i) + ".desktop"),
                          "[Desktop Entry]\nType=Application\nName=Skarn test\nExec=" + fakeInputPrograms[i] +
                              "\nNoDisplay=true\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n");
            }
            // Debian gives kwin_wayland the file capability cap_sys_resource; where the bounding set
            // lacks it (containers) exec fails, and a copy without the capability runs.
            std::string strKWin = "/usr/bin/kwin_wayland";
            if (std::system("/usr/bin/kwin_wayland --version >/dev/null 2>&1") != 0) {
                // The copy takes over the permission bits but not the extended attribute that
                // holds the capability.
                fs::copy_file(strKWin, m_dir / "kwin_wayland");
                strKWin = (m_dir / "kwin_wayland").string();
            }
            args = {strKWin,   "--virtual", "--no-lockscreen", "--socket", kSocket,
                    "--width", "1280",      "--height",        "800"};
            // KWin takes the command as one string and splits it itself, hence the single quotes,
            // and strTellXDisplay may contain none. mutter, below, gets the same command as
            // separate arguments.
            if (bXWayland)
                args.insert(args.end(), {"--xwayland", "sh -c '" + strTellXDisplay + "'"});
            break;
        }
        case kMutter:
        case kGnomeShell: {
            // mutter takes its layout from org.freedesktop.locale1 on the system bus: a stand-in on a
            // private one. GNOME's shell sets the layouts of its input sources instead, and switches
            // between them (Super+Space); it needs IBus running to keep which one was used last.
            std::string strSystemBus, strBus;
            if (!StartBus("system-bus", strSystemBus))
                return;
            SetEnv("DBUS_SYSTEM_BUS_ADDRESS", strSystemBus);
            // The script gets the private system bus as its session bus address, so a connection
            // to either bus ends up on the one that the compositor will ask.
            const pid_t locale = Spawn({"/usr/bin/python3", SKARN_TEST_SCRIPTS "/fake_locale1.py", strLayout},
                                       m_dir / "locale1.out", m_dir / "locale1.err",
                                       {{"DBUS_SESSION_BUS_ADDRESS", strSystemBus}});
            if (!WaitUntil(10s, [&] {
                    return ReadFile(m_dir / "locale1.err").find("ready") != std::string::npos;
                })) {
                m_strError = "the stand-in locale1 did not start: " + ReadFile(m_dir / "locale1.err");
                return;
            }
            (void)locale;
            SetEnv("XDG_CURRENT_DESKTOP", "GNOME");
            if (!StartBus("session-bus", strBus))
                return;
            SetEnv("DBUS_SESSION_BUS_ADDRESS", strBus);
            // The settings are written through the session bus just started and must be in place
            // before the shell reads them at its start.
            if (m_kind == kGnomeShell && !SetInputSources(strLayout))
                return;
            args = {m_kind == kGnomeShell ? "gnome-shell" : "mutter",
                    "--headless",
                    "--wayland",
                    "--virtual-monitor",
                    "1280x800",
                    "--wayland-display",
                    kSocket};
            if (bXWayland)
                args.insert(args.end(), {"--", "sh", "-c", strTellXDisplay});
            else
                args.push_back("--no-x11");
            break;
        }
    }
    // Output and errors go into one log, which Log returns. env holds entries for sway only.
    const pid_t pid = Spawn(args, m_dir / "compositor.log", m_dir / "compositor.log", env);
    // For the other compositors the session is ready once the socket is there; only the shell
    // needs the steps below.
    if (!WaitForSocket(m_kind == kSway ? std::string() : kSocket, pid) || m_kind != kGnomeShell)
        return;
    // The shell starts in its overview, which holds the keyboard focus: once it is shown, the desktop
    // is shown instead, as after the user's first click.
    const std::string strOverview =
        "busctl --user get-property org.gnome.Shell /org/gnome/Shell "
        "org.gnome.Shell OverviewActive 2>/dev/null | grep -q true";
    // The exit status is that of grep, so a shell that is not on the bus yet counts as "not in the
    // overview". That is why the overview is first awaited: without this step the property could
    // be set before there is a shell to take it, and the last check would pass too early.
    const bool bDesktop = WaitUntil(20s, [&] { return std::system(strOverview.c_str()) == 0; }) &&
                          std::system(
                              "busctl --user set-property org.gnome.Shell /org/gnome/Shell org.gnome.Shell "
                              "OverviewActive b false") == 0 &&
                          WaitUntil(10s, [&] { return std::system(strOverview.c_str()) != 0; });
    // WaitForSocket has already stored the display; it is emptied so that this failure looks like
    // the others.
    if (!bDesktop) {
        m_strError = "the shell did not leave its overview";
        m_strDisplay.clear();
    }
}

// GNOME's input sources, one per layout of the list, the last of them used most recently.
bool CWaylandSession::SetInputSources(const std::string& strLayouts) {
    // For "us,de" the sources become [('xkb', 'us'), ('xkb', 'de')] and the recently used list the
    // reverse, [('xkb', 'de'), ('xkb', 'us')].
    std::vector<std::string> layouts;
    std::istringstream list(strLayouts);
    for (std::string strLayout; std::getline(list, strLayout, ',');)
        layouts.push_back("('xkb', '" + strLayout + "')");
    std::string strSources, strMru;
    for (size_t i = 0; i < layouts.size(); ++i) {
        strSources += (i ? ", " : "") + layouts[i];
        strMru += (i ? ", " : "") + layouts[layouts.size() - 1 - i];
    }
    // And no welcome dialog, which would take the focus at the start.
    const std::string strSet = "gsettings set org.gnome.desktop.input-sources ";
    // The commands are chained with &&, so one that fails stops the rest and the whole call counts
    // as failed.
    const std::string strCall = strSet + "sources \"[" + strSources + "]\" && " + strSet + "mru-sources \"[" +
                                strMru +
                                "]\" && gsettings set org.gnome.shell welcome-dialog-last-shown-version 999";
    if (std::system(strCall.c_str()) == 0)
        return true;
    m_strError = "the input sources could not be set";
    return false;
}

// strName names both the socket and the log, and strAddress is filled in even on failure. With
// --nofork the daemon remains a child of this process, so StopAll can wait for it. The socket file
// is the sign that it started; Spawn's result is not looked at.
bool CWaylandSession::StartBus(const std::string& strName, std::string& strAddress) {
    strAddress = "unix:path=" + (m_dir / strName).string();
    Spawn({"dbus-daemon", "--session", "--nofork", "--address=" + strAddress}, m_dir / (strName + ".log"),
          m_dir / (strName + ".log"));
    if (WaitUntil(10s, [&] { return fs::exists(m_dir / strName); }))
        return true;
    m_strError = "dbus-daemon did not start";
    return false;
}

// An empty name: the first socket the compositor makes (wayland-1, ...).
bool CWaylandSession::WaitForSocket(const std::string& strName, pid_t pid) {
    // Ends the wait in two cases: the socket is there, or the compositor has exited and waiting
    // longer is pointless. The result of WaitUntil therefore does not tell success; m_strDisplay
    // does. is_socket passes over the lock file beside the socket, such as wayland-1.lock.
    auto find = [&] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(m_dir, ec)) {
            const std::string strFile = entry.path().filename();
            if (entry.is_socket() && strFile.starts_with("wayland-") &&
                (strName.empty() || strFile == strName)) {
                m_strDisplay = strFile;
                return true;
            }
        }
        return !Running(pid);
    };
    WaitUntil(20s, find);
    if (m_strDisplay.empty()) {
        m_strError = "the compositor did not start";
        return false;
    }
    // For sway this replaces the provisional name with the one it chose, both for this process and
    // for the targets spawned later.
    SetEnv("WAYLAND_DISPLAY", m_strDisplay);
    return true;
}

// Meant for sessions started with bXWayland under KWin, mutter or GNOME's shell. The file is
// written under another name and then renamed, so once it exists both of its lines are complete;
// the first is the display.
std::string CWaylandSession::XDisplay() const {
    WaitUntil(20s, [&] { return fs::exists(m_dir / "xdisplay"); });
    std::istringstream lines(ReadFile(m_dir / "xdisplay"));
    std::string strDisplay;
    std::getline(lines, strDisplay);
    return strDisplay;
}

// Does not wait for the file, so XDisplay has to be called first. The first line, the display, is
// read only to get past it.
std::string CWaylandSession::XAuthority() const {
    std::istringstream lines(ReadFile(m_dir / "xdisplay"));
    std::string strDisplay, strAuthority;
    std::getline(lines, strDisplay);
    std::getline(lines, strAuthority);
    return strAuthority;
}

std::string CWaylandSession::Log() const {
    return m_strError + "\n" + ReadFile(m_dir / "compositor.log");
}

// The environment is laid down in three layers, the later one winning: this process's, the
// session's m_env, then env for this child alone. Returns -1 when the program could not be
// started; only a started child is recorded in m_pids for StopAll.
pid_t CWaylandSession::Spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err,
                             const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> all;
    for (char** p = environ; *p; ++p) {
        const std::string strVar = *p;
        const size_t nEq = strVar.find('=');
        if (nEq != std::string::npos)
            all[strVar.substr(0, nEq)] = strVar.substr(nEq + 1);
    }
    for (const auto& [strName, strValue] : m_env)
        all[strName] = strValue;
    for (const auto& [strName, strValue] : env)
        all[strName] = strValue;
    std::vector<std::string> vars;
    for (const auto& [strName, strValue] : all)
        vars.push_back(strName + "=" + strValue);
    // These arrays point into the strings of args and vars, so vars must be complete before the
    // first pointer is taken: a vector that grows moves its strings and would leave the pointers
    // dangling. Both arrays end with a null pointer, as posix_spawnp requires.
    std::vector<char*> argv, envp;
    for (const std::string& str : args)
        argv.push_back(const_cast<char*>(str.c_str()));
    argv.push_back(nullptr);
    for (const std::string& str : vars)
        envp.push_back(const_cast<char*>(str.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The file is opened for appending, so what it already holds is kept. When out and err are the
    // same file, the second descriptor is a duplicate of the first.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (err == out)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid > 0)
        m_pids.push_back(pid);
    return pid;
}

// Everything this session started, and everything D-Bus started for it: all run with its runtime folder.
void CWaylandSession::StopAll() {
    // The scan finds what the buses started, which this process never spawned itself; m_pids adds
    // its direct children. A process may be in both lists and then gets the signal twice.
    std::vector<pid_t> pids = ProcessesOf(m_dir);
    for (pid_t pid : m_pids)
        pids.push_back(pid);
    for (pid_t pid : pids)
        ::kill(pid, SIGTERM);
    // Up to five seconds for an orderly end, reaping the children as they finish.
    WaitUntil(5s, [&] {
        for (pid_t pid : m_pids)
            ::waitpid(pid, nullptr, WNOHANG);
        return ProcessesOf(m_dir).empty();
    });
    // Scanned again, which also catches processes that appeared after the first list was made.
    for (pid_t pid : ProcessesOf(m_dir))
        ::kill(pid, SIGKILL);
    // Blocks until each child has ended; for one that was already reaped the call fails at once.
    for (pid_t pid : m_pids)
        ::waitpid(pid, nullptr, 0);
    // The document portal leaves a FUSE mount in the runtime folder.
    if (fs::exists(m_dir / "doc"))
        (void)!std::system(("fusermount3 -u " + (m_dir / "doc").string() + " 2>/dev/null").c_str());
}

// The program's standard output becomes the typed text and its error output the list of events.
// The output file is created empty before the start, so Received can read it at once. Spawn
// appends, so each target of a session needs a name of its own.
CWaylandTarget::CWaylandTarget(CWaylandSession& session, const std::string& strName)
    : m_out(session.Dir() / (strName + ".typed")), m_err(session.Dir() / (strName + ".events")) {
    WriteFile(m_out, "");
    session.Spawn({SKARN_WLTARGET, strName}, m_out, m_err);
}

// The added line break ties the match to the start of a line, also for the first one. The rest of
// the line is free: "enter" matches a line that continues after that word. An event from before
// the call counts as well.
bool CWaylandTarget::WaitFor(const std::string& strEvent, int nSeconds) const {
    return WaitUntil(std::chrono::seconds(nSeconds), [&] {
        const std::string strEvents = "\n" + Events();
        return strEvents.find("\n" + strEvent) != std::string::npos;
    });
}

// The focus is there when the last enter comes after the last leave: enter, leave, enter is true,
// and enter, leave waits on.
bool CWaylandTarget::WaitForFocus(int nSeconds) const {
    return WaitUntil(std::chrono::seconds(nSeconds), [&] {
        const std::string strEvents = "\n" + Events();
        const size_t nEnter = strEvents.rfind("\nenter"), nLeave = strEvents.rfind("\nleave");
        return nEnter != std::string::npos && (nLeave == std::string::npos || nLeave < nEnter);
    });
}

// nBytes counts UTF-8 bytes, not characters: "aä" is 3. When fewer arrive within ten seconds, the
// text so far is returned and the test's comparison shows what is absent.
std::string CWaylandTarget::Received(size_t nBytes) const {
    WaitUntil(10s, [&] { return ReadFile(m_out).size() >= nBytes; });
    std::this_thread::sleep_for(200ms);  // anything beyond what was expected shows up too
    return ReadFile(m_out);
}

// The last count reported is the current one: after "down 1" and "down 0" the result is 0, as it
// is when none was reported. The 5 skips the word and its space, and atoi stops at the end of the
// line.
int CWaylandTarget::KeysDown() const {
    const std::string strEvents = Events();
    const size_t nPos = strEvents.rfind("down ");
    return nPos == std::string::npos ? 0 : std::atoi(strEvents.c_str() + nPos + 5);
}

std::string CWaylandTarget::Events() const {
    return ReadFile(m_err);
}
