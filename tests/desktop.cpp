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

extern char** environ;

namespace uitest {

namespace {

// One connection for the life of the object.
class CConnection {
public:
    CConnection() : m_pConn(xcb_connect(nullptr, nullptr)) {}
    ~CConnection() { xcb_disconnect(m_pConn); }
    xcb_connection_t* get() const { return m_pConn; }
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

private:
    xcb_connection_t* m_pConn;
};

}  // namespace

CDesktopProgram::CDesktopProgram(const std::vector<std::string>& args) {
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
    m_program.Stop();
    WaitUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); });
}

bool CTrayHost::Running() const {
    return m_program.Started() && QSystemTrayIcon::isSystemTrayAvailable();
}

CWindowManager::CWindowManager() : m_program({"openbox", "--sm-disable"}) {
    m_bRunning = m_program.Started() && WaitUntil(WindowManagerRunning);
}

bool WindowManagerRunning() {
    CConnection conn;
    const std::string strCheck = conn.Property(conn.Root(), conn.Atom("_NET_SUPPORTING_WM_CHECK"));
    return strCheck.size() == 4;
}

std::vector<ScreenWindow> ScreenWindows() {
    CConnection conn;
    xcb_connection_t* pConn = conn.get();
    const xcb_window_t root = conn.Root();
    std::vector<ScreenWindow> windows;
    std::vector<xcb_window_t> pending{root};
    while (!pending.empty()) {
        const xcb_window_t window = pending.back();
        pending.pop_back();
        if (auto* pTree = xcb_query_tree_reply(pConn, xcb_query_tree(pConn, window), nullptr)) {
            const xcb_window_t* pChildren = xcb_query_tree_children(pTree);
            pending.insert(pending.end(), pChildren, pChildren + xcb_query_tree_children_length(pTree));
            std::free(pTree);
        }
        if (window == root)
            continue;
        auto* pGeometry = xcb_get_geometry_reply(pConn, xcb_get_geometry(pConn, window), nullptr);
        auto* pAttributes =
            xcb_get_window_attributes_reply(pConn, xcb_get_window_attributes(pConn, window), nullptr);
        auto* pPlace = xcb_translate_coordinates_reply(
            pConn, xcb_translate_coordinates(pConn, window, root, 0, 0), nullptr);
        if (pGeometry && pAttributes && pPlace) {
            ScreenWindow found;
            found.id = window;
            found.strName = conn.Property(window, XCB_ATOM_WM_NAME);
            const std::string strClass = conn.Property(window, XCB_ATOM_WM_CLASS);
            found.strClass = strClass.substr(0, strClass.find('\0'));
            found.size = QSize(pGeometry->width, pGeometry->height);
            found.center =
                QPoint(pPlace->dst_x + pGeometry->width / 2, pPlace->dst_y + pGeometry->height / 2);
            found.bViewable = pAttributes->map_state == XCB_MAP_STATE_VIEWABLE;
            windows.push_back(found);
        }
        std::free(pGeometry);
        std::free(pAttributes);
        std::free(pPlace);
    }
    return windows;
}

std::optional<ScreenWindow> WindowNamed(const std::string& strName) {
    for (const ScreenWindow& window : ScreenWindows()) {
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
    CConnection conn;
    xcb_connection_t* pConn = conn.get();
    xcb_test_fake_input(pConn, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, conn.Root(),
                        static_cast<int16_t>(point.x()), static_cast<int16_t>(point.y()), 0);
    xcb_test_fake_input(pConn, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(pConn, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(pConn, xcb_get_input_focus(pConn), nullptr));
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
    std::free(xcb_get_input_focus_reply(conn.get(), xcb_get_input_focus(conn.get()), nullptr));
}

}  // namespace uitest
