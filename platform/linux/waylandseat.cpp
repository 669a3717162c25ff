/*
 * Keeps a Wayland connection whose state is filled in by callbacks: registry events record the
 * globals and bind the first seat, seat events create or drop the keyboard, and keyboard events
 * replace the compiled keymap. The callbacks get the object as pData and run while events are
 * dispatched, as in Roundtrip(). After Connect(), WatchKeymap() and then a further Roundtrip() are
 * needed before Keymap() can return anything.
 */
#include "platform/linux/waylandseat.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstring>

namespace {

// libwayland aborts when an event meets a null listener entry, so events of no interest get empty
// handlers.
void OnEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void OnLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

}  // namespace

std::unique_ptr<CWaylandSeat> CWaylandSeat::Connect() {
    wl_display* pDisplay = wl_display_connect(nullptr);
    if (!pDisplay)
        return nullptr;
    std::unique_ptr<CWaylandSeat> pSeat(new CWaylandSeat(pDisplay));
    // The first round trip brings the globals, the second the seat's capabilities.
    if (!pSeat->Roundtrip() || !pSeat->Roundtrip())
        return nullptr;
    return pSeat;
}

CWaylandSeat::CWaylandSeat(wl_display* pDisplay) : m_pDisplay(pDisplay) {
    // libwayland keeps the pointer to the listener, not a copy, hence the static storage.
    static const wl_registry_listener registryListener = {OnGlobal, OnGlobalRemove};
    m_pRegistry = wl_display_get_registry(m_pDisplay);
    wl_registry_add_listener(m_pRegistry, &registryListener, this);
    m_pContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
}

// Proxies go before the display they belong to; both xkb unref calls accept null. What a caller
// got from Bind() is not tracked here, so that caller must destroy it earlier.
CWaylandSeat::~CWaylandSeat() {
    if (m_pKeyboard)
        wl_keyboard_destroy(m_pKeyboard);
    if (m_pSeat)
        wl_seat_destroy(m_pSeat);
    if (m_pRegistry)
        wl_registry_destroy(m_pRegistry);
    wl_display_disconnect(m_pDisplay);
    xkb_keymap_unref(m_pKeymap);
    xkb_context_unref(m_pContext);
}

uint32_t CWaylandSeat::GlobalVersion(const std::string& strInterface) const {
    const auto it = m_globals.find(strInterface);
    return it == m_globals.end() ? 0 : it->second.nVersion;
}

void* CWaylandSeat::Bind(const wl_interface* pInterface, uint32_t nVersion) {
    const auto it = m_globals.find(pInterface->name);
    if (it == m_globals.end())
        return nullptr;
    return wl_registry_bind(m_pRegistry, it->second.nName, pInterface,
                            std::min(nVersion, it->second.nVersion));
}

bool CWaylandSeat::WatchKeymap() {
    // Set first, because OnCapabilities() tests it. If the seat has no keyboard now, the flag lets
    // a later capabilities event create one.
    m_bWatchKeymap = true;
    if (m_bHasKeyboard && !m_pKeyboard)
        OnCapabilities(this, m_pSeat, WL_SEAT_CAPABILITY_KEYBOARD);
    return m_pKeyboard != nullptr;
}

bool CWaylandSeat::Roundtrip() {
    return wl_display_roundtrip(m_pDisplay) >= 0;
}

std::string CWaylandSeat::Error() const {
    const int nError = wl_display_get_error(m_pDisplay);
    if (nError == 0)
        return {};
    const wl_interface* pInterface = nullptr;
    uint32_t nId = 0;
    const uint32_t nCode = wl_display_get_protocol_error(m_pDisplay, &pInterface, &nId);
    // Only EPROTO comes with an interface and a code, giving for example "wl_seat: 1"; other
    // failures use the system's error text.
    if (nError != EPROTO || !pInterface)
        return std::strerror(nError);
    return std::string(pInterface->name) + ": " + std::to_string(nCode);
}

void CWaylandSeat::OnGlobal(void* pData, wl_registry*, uint32_t nName, const char* pszInterface,
                            uint32_t nVersion) {
    auto* pThis = static_cast<CWaylandSeat*>(pData);
    // emplace keeps the first of several globals with one interface: of two outputs named 7 and 9,
    // 7 stays, and the removal of 9 erases nothing.
    pThis->m_globals.emplace(pszInterface, Global{nName, nVersion});
    if (!pThis->m_pSeat && std::strcmp(pszInterface, wl_seat_interface.name) == 0) {
        static const wl_seat_listener seatListener = {OnCapabilities, OnName};
        // Binding above the offered version is a protocol error: an offer of 3 binds 3, an offer
        // of 8 binds 5.
        pThis->m_pSeat = static_cast<wl_seat*>(
            wl_registry_bind(pThis->m_pRegistry, nName, &wl_seat_interface, std::min(nVersion, 5u)));
        wl_seat_add_listener(pThis->m_pSeat, &seatListener, pThis);
    }
}

void CWaylandSeat::OnGlobalRemove(void* pData, wl_registry*, uint32_t nName) {
    auto& globals = static_cast<CWaylandSeat*>(pData)->m_globals;
    std::erase_if(globals, [nName](const auto& item) { return item.second.nName == nName; });
}

// A seat may gain and lose its keyboard (a headless compositor has one only while a virtual keyboard
// exists); a keyboard object taken while it had none would never hear of a keymap.
void CWaylandSeat::OnCapabilities(void* pData, wl_seat* pSeat, uint32_t nCapabilities) {
    auto* pThis = static_cast<CWaylandSeat*>(pData);
    pThis->m_bHasKeyboard = (nCapabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (pThis->m_bHasKeyboard && pThis->m_bWatchKeymap && !pThis->m_pKeyboard) {
        static const wl_keyboard_listener keyboardListener = {OnKeymap, OnEnter,     OnLeave,
                                                              OnKey,    OnModifiers, OnRepeatInfo};
        pThis->m_pKeyboard = wl_seat_get_keyboard(pSeat);
        wl_keyboard_add_listener(pThis->m_pKeyboard, &keyboardListener, pThis);
    } else if (!pThis->m_bHasKeyboard && pThis->m_pKeyboard) {
        // A release request tells the compositor too; destroy, for older versions, frees just the
        // client's proxy.
        if (wl_keyboard_get_version(pThis->m_pKeyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
            wl_keyboard_release(pThis->m_pKeyboard);
        else
            wl_keyboard_destroy(pThis->m_pKeyboard);
        pThis->m_pKeyboard = nullptr;
    }
}

void CWaylandSeat::OnName(void*, wl_seat*, const char*) {}

void CWaylandSeat::OnKeymap(void* pData, wl_keyboard*, uint32_t nFormat, int32_t fd, uint32_t nSize) {
    auto* pThis = static_cast<CWaylandSeat*>(pData);
    // Another format or a zero size takes the failure path without mapping. The descriptor is
    // closed either way, since a mapping outlives it.
    void* pMap = nFormat == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && nSize > 0
                     ? mmap(nullptr, nSize, PROT_READ, MAP_PRIVATE, fd, 0)
                     : MAP_FAILED;
    ::close(fd);
    if (pMap == MAP_FAILED)
        return;
    const char* pszText = static_cast<const char*>(pMap);
    // The announced size may count a terminating NUL, which strnlen leaves out: 100 bytes ending
    // in NUL give 99.
    xkb_keymap* pKeymap = xkb_keymap_new_from_buffer(pThis->m_pContext, pszText, strnlen(pszText, nSize),
                                                     XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(pMap, nSize);
    if (!pKeymap)
        return;
    // Reached only with a compiled keymap, so a bad one leaves the former in place. The old one
    // loses its reference here: a pointer from Keymap() needs a reference of its own to outlive
    // this.
    xkb_keymap_unref(pThis->m_pKeymap);
    pThis->m_pKeymap = pKeymap;
}
