#include "bench/benchdesktop.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace bench {

namespace {

// One connection for the life of the object.
class CConnection {
public:
    CConnection() : m_pConn(xcb_connect(nullptr, nullptr)) {}
    ~CConnection() { xcb_disconnect(m_pConn); }
    xcb_connection_t* get() const { return m_pConn; }
    bool Ok() const { return !xcb_connection_has_error(m_pConn); }
    xcb_window_t Root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_pConn)).data->root; }
    xcb_atom_t Atom(const char* pszName) const {
        auto* pReply = xcb_intern_atom_reply(
            m_pConn, xcb_intern_atom(m_pConn, 0, static_cast<uint16_t>(std::strlen(pszName)), pszName),
            nullptr);
        const xcb_atom_t atom = pReply ? pReply->atom : XCB_ATOM_NONE;
        std::free(pReply);
        return atom;
    }
    std::string Property(xcb_window_t window, xcb_atom_t property) const {
        auto* pReply = xcb_get_property_reply(
            m_pConn, xcb_get_property(m_pConn, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr);
        std::string str;
        if (pReply)
            str.assign(static_cast<const char*>(xcb_get_property_value(pReply)),
                       static_cast<size_t>(xcb_get_property_value_length(pReply)));
        std::free(pReply);
        return str;
    }
    bool SelectionOwned(const char* pszSelection) const {
        auto* pReply = xcb_get_selection_owner_reply(
            m_pConn, xcb_get_selection_owner(m_pConn, Atom(pszSelection)), nullptr);
        const bool bOwned = pReply && pReply->owner != XCB_NONE;
        std::free(pReply);
        return bOwned;
    }
    void Sync() const {
        std::free(xcb_get_input_focus_reply(m_pConn, xcb_get_input_focus(m_pConn), nullptr));
    }

private:
    xcb_connection_t* m_pConn;
};

std::vector<std::string> StatFields(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string strLine;
    std::getline(file, strLine);
    std::vector<std::string> fields;
    const size_t nEnd = strLine.rfind(')');
    if (nEnd == std::string::npos)
        return fields;
    std::istringstream rest(strLine.substr(nEnd + 2));
    for (std::string str; rest >> str;)
        fields.push_back(str);
    return fields;  // fields[0] is the state, the third field of the line
}

}  // namespace

CChild::CChild(const std::vector<std::string>& args, const Io& io) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (io.stdinFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, io.stdinFd, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, io.strStdin.empty() ? "/dev/null" : io.strStdin.c_str(),
                                         O_RDONLY | O_NOCTTY, 0);
    }
    if (io.stdoutFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, io.stdoutFd, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1,
                                         io.strStdout.empty() ? "/dev/null" : io.strStdout.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (io.stdinFd >= 0)
        ::close(io.stdinFd);
    if (io.stdoutFd >= 0)
        ::close(io.stdoutFd);
}

CChild::~CChild() {
    End(SIGTERM, std::chrono::seconds(5));
}

bool CChild::Running() {
    if (m_pid <= 0 || m_bEnded)
        return false;
    if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
        m_bEnded = true;
    return !m_bEnded;
}

bool CChild::End(int nSignal, std::chrono::milliseconds timeout) {
    if (!Running())
        return true;
    ::kill(m_pid, nSignal);
    if (WaitFor([&] { return !Running(); }, timeout))
        return true;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_bEnded = true;
    return false;
}

double ProcessCpuSeconds(pid_t pid) {
    const std::vector<std::string> fields = StatFields(pid);
    if (fields.size() < 13)
        return 0;
    // utime and stime, the 14th and 15th fields of the line.
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double ThreadsCpuSeconds(pid_t pid) {
    const std::string strTasks = "/proc/" + std::to_string(pid) + "/task";
    double dSeconds = 0;
    if (DIR* pDir = ::opendir(strTasks.c_str())) {
        while (dirent* pEntry = ::readdir(pDir)) {
            if (pEntry->d_name[0] == '.')
                continue;
            std::ifstream file(strTasks + "/" + pEntry->d_name + "/schedstat");
            double dNanoseconds = 0;
            if (file >> dNanoseconds)
                dSeconds += dNanoseconds / 1e9;
        }
        ::closedir(pDir);
    }
    return dSeconds;
}

long ResidentKiB(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    for (std::string strLine; std::getline(file, strLine);) {
        if (strLine.rfind("VmRSS:", 0) == 0)
            return std::atol(strLine.c_str() + 6);
    }
    return 0;
}

double LoadAverage() {
    std::ifstream file("/proc/loadavg");
    double dLoad = 0;
    file >> dLoad;
    return dLoad;
}

CDesktop::CDesktop() {
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    const std::string strFd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", strFd.c_str(), "-noreset",    "-nolisten",
                          "tcp",  "-screen",    "0",           "1024x768x24", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&m_serverPid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        m_serverPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char szNumber[16] = {};
    pollfd pfd{fds[0], POLLIN, 0};
    if (m_serverPid > 0 && ::poll(&pfd, 1, 10000) == 1 && ::read(fds[0], szNumber, sizeof szNumber - 1) > 0)
        m_strDisplay = ":" + std::string(szNumber, std::strcspn(szNumber, "\n"));
    ::close(fds[0]);
    if (m_strDisplay.empty())
        return;
    ::setenv("DISPLAY", m_strDisplay.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    m_wm.emplace(std::vector<std::string>{"openbox", "--sm-disable"}, CChild::Io{});
    m_tray.emplace(std::vector<std::string>{"trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                                            "pixel", "--width", "100", "--height", "24"},
                   CChild::Io{});
    m_bReady = WaitFor([] {
        CConnection conn;
        return conn.Ok() && conn.Property(conn.Root(), conn.Atom("_NET_SUPPORTING_WM_CHECK")).size() == 4 &&
               conn.SelectionOwned("_NET_SYSTEM_TRAY_S0");
    });
}

CDesktop::~CDesktop() {
    m_tray.reset();
    m_wm.reset();
    if (m_serverPid > 0) {
        ::kill(m_serverPid, SIGTERM);
        ::waitpid(m_serverPid, nullptr, 0);
    }
}

std::optional<ScreenWindow> WindowTitled(const std::string& strTitle) {
    CConnection conn;
    xcb_connection_t* pConn = conn.get();
    std::vector<xcb_window_t> pending{conn.Root()};
    while (!pending.empty()) {
        const xcb_window_t window = pending.back();
        pending.pop_back();
        if (auto* pTree = xcb_query_tree_reply(pConn, xcb_query_tree(pConn, window), nullptr)) {
            const xcb_window_t* pChildren = xcb_query_tree_children(pTree);
            pending.insert(pending.end(), pChildren, pChildren + xcb_query_tree_children_length(pTree));
            std::free(pTree);
        }
        if (window == conn.Root() || conn.Property(window, XCB_ATOM_WM_NAME) != strTitle)
            continue;
        ScreenWindow found;
        found.id = window;
        auto* pGeometry = xcb_get_geometry_reply(pConn, xcb_get_geometry(pConn, window), nullptr);
        auto* pAttributes =
            xcb_get_window_attributes_reply(pConn, xcb_get_window_attributes(pConn, window), nullptr);
        auto* pPlace = xcb_translate_coordinates_reply(
            pConn, xcb_translate_coordinates(pConn, window, conn.Root(), 0, 0), nullptr);
        if (pGeometry && pAttributes && pPlace) {
            found.bViewable = pAttributes->map_state == XCB_MAP_STATE_VIEWABLE;
            found.x = pPlace->dst_x;
            found.y = pPlace->dst_y;
            found.width = pGeometry->width;
            found.height = pGeometry->height;
        }
        std::free(pGeometry);
        std::free(pAttributes);
        std::free(pPlace);
        return found;
    }
    return std::nullopt;
}

void Iconify(uint32_t window) {
    CConnection conn;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = conn.Atom("WM_CHANGE_STATE");
    event.data.data32[0] = 3;  // IconicState
    xcb_send_event(conn.get(), 0, conn.Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    conn.Sync();
}

void Focus(uint32_t window) {
    CConnection conn;
    xcb_set_input_focus(conn.get(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    conn.Sync();
}

std::string ScreenPixels(int x, int y, int width, int height) {
    static CConnection conn;  // read often: one connection for the run
    auto* pReply =
        xcb_get_image_reply(conn.get(),
                            xcb_get_image(conn.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, conn.Root(),
                                          static_cast<int16_t>(x), static_cast<int16_t>(y),
                                          static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
                            nullptr);
    std::string str;
    if (pReply)
        str.assign(reinterpret_cast<const char*>(xcb_get_image_data(pReply)),
                   static_cast<size_t>(xcb_get_image_data_length(pReply)));
    std::free(pReply);
    return str;
}

}  // namespace bench
