#pragma once
// What an X client sees of other programs' windows, as a user's tools find them through the server,
// for the window tests and the display benchmark: every window with its name, class, place and
// state; the window manager's iconify; the keyboard focus; and an X server of one's own.

#include <sys/types.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace xscreen {

// One connection to the display that DISPLAY names, for the life of the object.
class CXConnection {
public:
    CXConnection();
    ~CXConnection();
    CXConnection(const CXConnection&) = delete;
    CXConnection& operator=(const CXConnection&) = delete;

    xcb_connection_t* get() const { return m_pConn; }
    bool Ok() const { return !xcb_connection_has_error(m_pConn); }
    xcb_window_t Root() const;
    xcb_atom_t Atom(const char* pszName) const;
    std::string Property(xcb_window_t window, xcb_atom_t property) const;
    bool SelectionOwned(const char* pszSelection) const;
    // A round trip: the server has taken every request sent before.
    void Sync() const;

private:
    xcb_connection_t* m_pConn;
};

struct Window {
    uint32_t id = 0;
    std::string strName;                      // WM_NAME
    std::string strClass;                     // the instance part of WM_CLASS
    int x = 0, y = 0, width = 0, height = 0;  // on the screen
    bool bViewable = false;
};

// Every window below the root, frames and windows that other windows took in included.
std::vector<Window> Windows();
// Asks the window manager to iconify a client window, as the title bar's button does.
void Iconify(uint32_t window);
// Gives a window the keyboard focus.
void Focus(uint32_t window);
// The window that has the keyboard focus now (the server's answer, whoever set it).
uint32_t InputFocus();
// What the screen shows in a rectangle of the root window, row by row, as 0xRRGGBB pixels; empty when
// the server does not answer.
std::vector<uint32_t> ScreenPixels(int x, int y, int width, int height);
// A property of 32-bit items (atoms, cardinals) of a window.
std::vector<uint32_t> Property32(uint32_t window, const char* pszProperty);

// Starts Xvfb on a free display (-displayfd); its display (":N"), empty when it did not start.
std::string StartXServer(pid_t& pid);

}  // namespace xscreen
