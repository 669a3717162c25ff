/*
 * Inspects and steers the windows of an X server through XCB, and can start an Xvfb. Apart from
 * StartXServer, each free function opens a short-lived CXConnection to the display that DISPLAY
 * names at that moment, so a display StartXServer returns must be put there before the others can
 * reach it. Queries block for their reply; the functions that only send end with Sync, so that the
 * server has their request before the connection closes.
 */
#include "tests/xscreen.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace xscreen {

CXConnection::CXConnection() : m_pConn(xcb_connect(nullptr, nullptr)) {}

CXConnection::~CXConnection() {
    xcb_disconnect(m_pConn);
}

xcb_window_t CXConnection::Root() const {
    return xcb_setup_roots_iterator(xcb_get_setup(m_pConn)).data->root;
}

// The zero flag makes the server create a name it does not know yet.
xcb_atom_t CXConnection::Atom(const char* pszName) const {
    auto* pReply = xcb_intern_atom_reply(
        m_pConn, xcb_intern_atom(m_pConn, 0, static_cast<uint16_t>(std::strlen(pszName)), pszName), nullptr);
    const xcb_atom_t atom = pReply ? pReply->atom : XCB_ATOM_NONE;
    std::free(pReply);
    return atom;
}

// The limit of 256 counts four-byte units, so at most 1024 bytes come back and a longer value is
// cut. A missing property gives an empty string.
std::string CXConnection::Property(xcb_window_t window, xcb_atom_t property) const {
    auto* pReply = xcb_get_property_reply(
        m_pConn, xcb_get_property(m_pConn, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    std::string str;
    if (pReply)
        str.assign(static_cast<const char*>(xcb_get_property_value(pReply)),
                   static_cast<size_t>(xcb_get_property_value_length(pReply)));
    std::free(pReply);
    return str;
}

bool CXConnection::SelectionOwned(const char* pszSelection) const {
    auto* pReply =
        xcb_get_selection_owner_reply(m_pConn, xcb_get_selection_owner(m_pConn, Atom(pszSelection)), nullptr);
    const bool bOwned = pReply && pReply->owner != XCB_NONE;
    std::free(pReply);
    return bOwned;
}

// The server handles one connection's requests in order, so a reply to this cheap query shows that
// the earlier ones were processed.
void CXConnection::Sync() const {
    std::free(xcb_get_input_focus_reply(m_pConn, xcb_get_input_focus(m_pConn), nullptr));
}

// Walks the whole tree below the root with an explicit stack, so the result does not follow
// stacking order. The root itself is left out.
std::vector<Window> Windows() {
    CXConnection conn;
    xcb_connection_t* pConn = conn.get();
    const xcb_window_t root = conn.Root();
    std::vector<Window> windows;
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
        // Geometry is relative to the parent, so the place comes from translating the window's own
        // origin: a child at 5,25 in a frame at 100,200, without borders, gives 105,225.
        auto* pPlace = xcb_translate_coordinates_reply(
            pConn, xcb_translate_coordinates(pConn, window, root, 0, 0), nullptr);
        // A window can vanish between the queries; a reply is then null and the window is skipped.
        if (pGeometry && pAttributes && pPlace) {
            Window found;
            found.id = window;
            found.strName = conn.Property(window, XCB_ATOM_WM_NAME);
            // WM_CLASS holds the instance and class names, each ended by a NUL; only the instance
            // is kept.
            const std::string strClass = conn.Property(window, XCB_ATOM_WM_CLASS);
            found.strClass = strClass.substr(0, strClass.find('\0'));
            found.x = pPlace->dst_x;
            found.y = pPlace->dst_y;
            found.width = pGeometry->width;
            found.height = pGeometry->height;
            found.bViewable = pAttributes->map_state == XCB_MAP_STATE_VIEWABLE;
            windows.push_back(found);
        }
        std::free(pGeometry);
        std::free(pAttributes);
        std::free(pPlace);
    }
    return windows;
}

// Asks the window manager, through a message to the root window, to iconify; with none running
// nothing happens.
void Iconify(uint32_t window) {
    CXConnection conn;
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
    CXConnection conn;
    xcb_set_input_focus(conn.get(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    conn.Sync();
}

uint32_t InputFocus() {
    CXConnection conn;
    auto* pReply = xcb_get_input_focus_reply(conn.get(), xcb_get_input_focus(conn.get()), nullptr);
    const uint32_t window = pReply ? pReply->focus : XCB_NONE;
    std::free(pReply);
    return window;
}

std::vector<uint32_t> ScreenPixels(int x, int y, int width, int height) {
    CXConnection conn;
    auto* pReply =
        xcb_get_image_reply(conn.get(),
                            xcb_get_image(conn.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, conn.Root(),
                                          static_cast<int16_t>(x), static_cast<int16_t>(y),
                                          static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
                            nullptr);
    std::vector<uint32_t> pixels;
    // A 24-bit screen sends 32 bits a pixel, rows without padding.
    if (pReply && xcb_get_image_data_length(pReply) == width * height * 4) {
        const uint8_t* pData = xcb_get_image_data(pReply);
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = (uint32_t(pData[4 * i + 2]) << 16) | (uint32_t(pData[4 * i + 1]) << 8) | pData[4 * i];
    }
    std::free(pReply);
    return pixels;
}

std::vector<uint32_t> Property32(uint32_t window, const char* pszProperty) {
    CXConnection conn;
    const std::string str = conn.Property(window, conn.Atom(pszProperty));
    // Leftover bytes are dropped: 10 bytes give two items. The limit in Property caps the list at
    // 256.
    std::vector<uint32_t> items(str.size() / 4);
    std::memcpy(items.data(), str.data(), items.size() * 4);
    return items;
}

// Starts Xvfb and waits up to ten seconds for the display it picked. An empty result can come with
// a positive pid, when the server started but named no display in time.
std::string StartXServer(pid_t& pid) {
    pid = -1;
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const std::string strFd = std::to_string(fds[1]);
    // Without -noreset the server would reset whenever its last client left, which happens here
    // after nearly every call.
    const char* argv[] = {"Xvfb", "-displayfd", strFd.c_str(), "-noreset",    "-nolisten",
                          "tcp",  "-screen",    "0",           "1024x768x24", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        pid = -1;
    // The parent's write end has to close before the wait: if Xvfb dies, the pipe then reports its
    // end at once and the result stays empty.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char szNumber[16] = {};
    pollfd pfd{fds[0], POLLIN, 0};
    std::string strDisplay;
    // The number arrives with a line feed, so "99\n" becomes ":99". Reading one byte less than the
    // zeroed buffer holds keeps it terminated.
    if (pid > 0 && ::poll(&pfd, 1, 10000) == 1 && ::read(fds[0], szNumber, sizeof szNumber - 1) > 0)
        strDisplay = ":" + std::string(szNumber, std::strcspn(szNumber, "\n"));
    ::close(fds[0]);
    return strDisplay;
}

}  // namespace xscreen
