#pragma once
// One connection to the Wayland compositor of WAYLAND_DISPLAY, for typing keys: the globals its
// registry offers, its first seat, and the keymap that seat's keyboard announces.
//
// Connect() reads the globals; WatchKeymap() asks the seat's keyboard for its keymap, which
// Roundtrip() then keeps up to date (the compositor sends a new one when the layout changes). The
// object is used by one thread at a time; it may be made on one and used on another.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct wl_display;
struct wl_interface;
struct wl_keyboard;
struct wl_registry;
struct wl_seat;
struct xkb_context;
struct xkb_keymap;

class CWaylandSeat {
public:
    // Null when no compositor answers at WAYLAND_DISPLAY.
    static std::unique_ptr<CWaylandSeat> Connect();
    ~CWaylandSeat();
    CWaylandSeat(const CWaylandSeat&) = delete;
    CWaylandSeat& operator=(const CWaylandSeat&) = delete;

    wl_display* Display() const { return m_pDisplay; }
    // Null when the compositor offers no seat.
    wl_seat* Seat() const { return m_pSeat; }
    // The version of a global the registry offers, 0 when it offers none of that interface.
    uint32_t GlobalVersion(const std::string& strInterface) const;
    // Binds that global at the lower of nVersion and the offered version; null when not offered.
    void* Bind(const wl_interface* pInterface, uint32_t nVersion);
    bool HasKeyboard() const { return m_bHasKeyboard; }

    // Listens to the seat's keyboard for its keymap, if the seat has a keyboard now; true then.
    bool WatchKeymap();
    // The keymap the seat's keyboard announced last; null before one has come.
    xkb_keymap* Keymap() const { return m_pKeymap; }

    // Sends what is queued and handles everything the compositor sent before it answered; false
    // when the connection is broken (a protocol error included).
    bool Roundtrip();
    // The protocol error that broke the connection, as "interface: code", or empty.
    std::string Error() const;

private:
    CWaylandSeat(wl_display* pDisplay);
    static void OnGlobal(void* pData, wl_registry* pRegistry, uint32_t nName, const char* pszInterface,
                         uint32_t nVersion);
    static void OnGlobalRemove(void* pData, wl_registry* pRegistry, uint32_t nName);
    static void OnCapabilities(void* pData, wl_seat* pSeat, uint32_t nCapabilities);
    static void OnName(void* pData, wl_seat* pSeat, const char* pszName);
    static void OnKeymap(void* pData, wl_keyboard* pKeyboard, uint32_t nFormat, int32_t fd, uint32_t nSize);

    struct Global {
        uint32_t nName;
        uint32_t nVersion;
    };

    wl_display* m_pDisplay;
    wl_registry* m_pRegistry = nullptr;
    wl_seat* m_pSeat = nullptr;
    wl_keyboard* m_pKeyboard = nullptr;
    bool m_bHasKeyboard = false;
    bool m_bWatchKeymap = false;
    std::map<std::string, Global> m_globals;
    xkb_context* m_pContext = nullptr;
    xkb_keymap* m_pKeymap = nullptr;
};
