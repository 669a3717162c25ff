// skarn-wltarget: a native Wayland window for the typing tests. It writes the text of every key press
// it receives to standard output as UTF-8, unbuffered (Return as a line feed, Tab as a tab), read
// through the keymap and modifiers its keyboard announces and, for dead keys, the compose table of
// the locale (LC_ALL, LC_CTYPE, LANG), as a toolkit would. Standard error gets
// one line per event: "ready" (mapped), "keyboard", "keymap LAYOUT", "enter", "leave" and, after
// every key event, "down N" with the number of keys held down now.
// Usage: skarn-wltarget [title]

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "xdg-shell-client-protocol.h"

namespace {

// State shared by the listener callbacks, which are registered without user data and reach it
// through the one global below. A pointer stays null until its object exists.
struct Target {
    wl_compositor* pCompositor = nullptr;
    wl_shm* pShm = nullptr;
    xdg_wm_base* pWmBase = nullptr;
    wl_seat* pSeat = nullptr;
    wl_keyboard* pKeyboard = nullptr;
    wl_surface* pSurface = nullptr;
    wl_buffer* pBuffer = nullptr;
    xkb_context* pContext = nullptr;
    xkb_keymap* pKeymap = nullptr;
    xkb_state* pState = nullptr;
    xkb_compose_state* pCompose = nullptr;
    // Key codes as the compositor sends them, without the XKB offset. As a set it counts a
    // repeated press of one key once.
    std::set<uint32_t> down;
    bool bConfigured = false;
    bool bRunning = true;
};

Target g;

void Say(const std::string& strLine) {
    std::fprintf(stderr, "%s\n", strLine.c_str());
    std::fflush(stderr);
}

// Makes a filled pixel buffer in anonymous shared memory that the compositor can map too. For 320
// by 120 the stride is 1280 bytes and the size 153600. Returns null when the memory cannot be
// created or sized.
wl_buffer* MakeBuffer(int nWidth, int nHeight) {
    const int nStride = nWidth * 4, nSize = nStride * nHeight;
    const int fd = memfd_create("skarn-wltarget", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, nSize) < 0)
        return nullptr;
    auto* pPixels = static_cast<uint32_t*>(mmap(nullptr, nSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (pPixels != MAP_FAILED) {
        for (int i = 0; i < nWidth * nHeight; ++i)
            pPixels[i] = 0xff305080;
        munmap(pPixels, nSize);
    }
    wl_shm_pool* pPool = wl_shm_create_pool(g.pShm, fd, nSize);
    wl_buffer* pBuffer =
        wl_shm_pool_create_buffer(pPool, 0, nWidth, nHeight, nStride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, so the pool and this side's descriptor can go at
    // once.
    wl_shm_pool_destroy(pPool);
    close(fd);
    return pBuffer;
}

// Replaces the keymap and state that OnKey reads. The receiver owns the descriptor, so it is
// closed whatever the format; the mapping outlives it.
void OnKeymap(void*, wl_keyboard*, uint32_t nFormat, int32_t fd, uint32_t nSize) {
    void* pMap = nFormat == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1
                     ? mmap(nullptr, nSize, PROT_READ, MAP_PRIVATE, fd, 0)
                     : MAP_FAILED;
    close(fd);
    if (pMap == MAP_FAILED)
        return;
    const char* pszText = static_cast<const char*>(pMap);
    xkb_keymap* pKeymap = xkb_keymap_new_from_buffer(g.pContext, pszText, strnlen(pszText, nSize),
                                                     XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(pMap, nSize);
    if (!pKeymap) {
        Say("keymap failed");
        return;
    }
    // The old pair is released only once the new keymap has compiled, so a bad one leaves the
    // previous in use. Both calls accept null, as on the first keymap.
    xkb_state_unref(g.pState);
    xkb_keymap_unref(g.pKeymap);
    g.pKeymap = pKeymap;
    g.pState = xkb_state_new(pKeymap);
    const char* pszLayout = xkb_keymap_layout_get_name(pKeymap, 0);
    Say(std::string("keymap ") + (pszLayout ? pszLayout : "-"));
}

// The array lists keys already held when focus arrives: they count as down but write no text here.
// Its size is in bytes, so 8 means two keys.
void OnEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array* pKeys) {
    g.down.clear();
    for (auto* p = static_cast<uint32_t*>(pKeys->data);
         reinterpret_cast<char*>(p) < static_cast<char*>(pKeys->data) + pKeys->size; ++p)
        g.down.insert(*p);
    Say("enter");
}

// Releases after this point go elsewhere, so keys kept here would seem held for good.
void OnLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {
    g.down.clear();
    Say("leave");
}

void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t nKey, uint32_t nState) {
    if (nState == WL_KEYBOARD_KEY_STATE_PRESSED)
        g.down.insert(nKey);
    else
        g.down.erase(nKey);
    if (nState == WL_KEYBOARD_KEY_STATE_PRESSED && g.pState) {
        // XKB key codes are the kernel's plus 8: key 30 is looked up as 38.
        const xkb_keycode_t keycode = nKey + 8;
        const xkb_keysym_t sym = xkb_state_key_get_one_sym(g.pState, keycode);
        char szText[64];
        int nText = 0;
        // Handled first because xkbcommon's own text for Return is a carriage return, not the
        // promised line feed.
        if (sym == XKB_KEY_Return || sym == XKB_KEY_KP_Enter) {
            szText[nText++] = '\n';
        } else if (sym == XKB_KEY_Tab) {
            szText[nText++] = '\t';
        } else if (g.pCompose) {
            // A dead acute leaves the state composing and writes nothing; a following e composes
            // the accented letter, two bytes in UTF-8. The feed ignores modifier keysyms, so Shift
            // in between does not break the sequence.
            xkb_compose_state_feed(g.pCompose, sym);
            switch (xkb_compose_state_get_status(g.pCompose)) {
                case XKB_COMPOSE_COMPOSED:
                    nText = xkb_compose_state_get_utf8(g.pCompose, szText, sizeof szText);
                    // Without the reset the status would stay composed, and a Shift press, which
                    // the feed ignores, would write the same text again.
                    xkb_compose_state_reset(g.pCompose);
                    break;
                case XKB_COMPOSE_NOTHING:
                    nText = xkb_state_key_get_utf8(g.pState, keycode, szText, sizeof szText);
                    break;
                default:  // composing, or a sequence that came to nothing
                    break;
            }
        } else {
            nText = xkb_state_key_get_utf8(g.pState, keycode, szText, sizeof szText);
        }
        if (nText > 0) {
            std::fwrite(szText, 1, nText, stdout);
            std::fflush(stdout);
        }
    }
    // Comes after the text is flushed, so whoever sees this line can already read what the key
    // wrote.
    Say("down " + std::to_string(g.down.size()));
}

// The group goes in as the locked layout with the other two zero, which makes it the effective
// one. Modifiers that arrive before a keymap are dropped.
void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t nDepressed, uint32_t nLatched, uint32_t nLocked,
                 uint32_t nGroup) {
    if (g.pState)
        xkb_state_update_mask(g.pState, nDepressed, nLatched, nLocked, 0, 0, nGroup);
}

// Wayland leaves key repeat to the client, and this one does none: a held key writes its text
// once. The empty handler must exist, since libwayland aborts on an event whose listener entry is
// null.
void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener kKeyboardListener = {OnKeymap, OnEnter, OnLeave, OnKey, OnModifiers, OnRepeatInfo};

// A seat may gain and lose its keyboard (a headless compositor has one only while a virtual keyboard
// exists): a new keyboard object each time it comes.
void OnCapabilities(void*, wl_seat* pSeat, uint32_t nCapabilities) {
    const bool bKeyboard = (nCapabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (bKeyboard && !g.pKeyboard) {
        g.pKeyboard = wl_seat_get_keyboard(pSeat);
        wl_keyboard_add_listener(g.pKeyboard, &kKeyboardListener, nullptr);
        Say("keyboard");
    } else if (!bKeyboard && g.pKeyboard) {
        wl_keyboard_release(g.pKeyboard);
        g.pKeyboard = nullptr;
        Say("no keyboard");
    }
}

void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {OnCapabilities, OnSeatName};

void OnPing(void*, xdg_wm_base* pWmBase, uint32_t nSerial) {
    xdg_wm_base_pong(pWmBase, nSerial);
}
const xdg_wm_base_listener kWmBaseListener = {OnPing};

// A buffer may be attached only after the first configure is acknowledged, so drawing starts here.
// Later configures attach the same buffer again, whatever size the compositor suggests.
void OnSurfaceConfigure(void*, xdg_surface* pXdgSurface, uint32_t nSerial) {
    xdg_surface_ack_configure(pXdgSurface, nSerial);
    if (!g.pBuffer)
        g.pBuffer = MakeBuffer(320, 120);
    wl_surface_attach(g.pSurface, g.pBuffer, 0, 0);
    wl_surface_damage(g.pSurface, 0, 0, 320, 120);
    wl_surface_commit(g.pSurface);
    if (!g.bConfigured)
        Say("ready");
    g.bConfigured = true;
}
const xdg_surface_listener kSurfaceListener = {OnSurfaceConfigure};

void OnToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void OnToplevelClose(void*, xdg_toplevel*) {
    g.bRunning = false;
}
const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose};

void OnGlobal(void*, wl_registry* pRegistry, uint32_t nName, const char* pszInterface, uint32_t nVersion) {
    if (std::strcmp(pszInterface, wl_compositor_interface.name) == 0) {
        g.pCompositor =
            static_cast<wl_compositor*>(wl_registry_bind(pRegistry, nName, &wl_compositor_interface, 4));
    } else if (std::strcmp(pszInterface, wl_shm_interface.name) == 0) {
        g.pShm = static_cast<wl_shm*>(wl_registry_bind(pRegistry, nName, &wl_shm_interface, 1));
    } else if (std::strcmp(pszInterface, xdg_wm_base_interface.name) == 0) {
        g.pWmBase = static_cast<xdg_wm_base*>(wl_registry_bind(pRegistry, nName, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(g.pWmBase, &kWmBaseListener, nullptr);
    } else if (std::strcmp(pszInterface, wl_seat_interface.name) == 0 && !g.pSeat) {
        // Takes the lower of the offered version and 5: an offer of 9 binds 5, an offer of 3 binds
        // 3. Later seats are ignored.
        g.pSeat = static_cast<wl_seat*>(
            wl_registry_bind(pRegistry, nName, &wl_seat_interface, nVersion < 5 ? nVersion : 5));
        wl_seat_add_listener(g.pSeat, &kSeatListener, nullptr);
    }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

int main(int argc, char** argv) {
    wl_display* pDisplay = wl_display_connect(nullptr);
    if (!pDisplay) {
        Say("cannot connect to the Wayland display");
        return 1;
    }
    g.pContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // The first variable that is set and not empty wins, so an empty LC_ALL falls through to
    // LC_CTYPE.
    const char* pszLocale = "C";
    for (const char* pszName : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* pszValue = std::getenv(pszName);
        if (pszValue && *pszValue) {
            pszLocale = pszValue;
            break;
        }
    }
    // Without a table for the locale pCompose stays null, and OnKey takes each key's text straight
    // from the keymap.
    if (xkb_compose_table* pTable =
            xkb_compose_table_new_from_locale(g.pContext, pszLocale, XKB_COMPOSE_COMPILE_NO_FLAGS)) {
        g.pCompose = xkb_compose_state_new(pTable, XKB_COMPOSE_STATE_NO_FLAGS);
        xkb_compose_table_unref(pTable);
    }
    wl_registry_add_listener(wl_display_get_registry(pDisplay), &kRegistryListener, nullptr);
    // Runs OnGlobal for the globals present now, so the check below can rely on them. The seat's
    // capabilities answer its bind and arrive later, in the dispatch loop.
    wl_display_roundtrip(pDisplay);
    if (!g.pCompositor || !g.pShm || !g.pWmBase || !g.pSeat) {
        Say("the compositor lacks a global this window needs");
        return 1;
    }
    g.pSurface = wl_compositor_create_surface(g.pCompositor);
    xdg_surface* pXdgSurface = xdg_wm_base_get_xdg_surface(g.pWmBase, g.pSurface);
    xdg_surface_add_listener(pXdgSurface, &kSurfaceListener, nullptr);
    xdg_toplevel* pToplevel = xdg_surface_get_toplevel(pXdgSurface);
    xdg_toplevel_add_listener(pToplevel, &kToplevelListener, nullptr);
    xdg_toplevel_set_title(pToplevel, argc > 1 ? argv[1] : "skarn-wltarget");
    xdg_toplevel_set_app_id(pToplevel, "skarn-wltarget");
    // This commit has no buffer yet; it asks for the first configure, which draws the window.
    wl_surface_commit(g.pSurface);
    // Ends when the window is closed or the connection fails; both exit with 0.
    while (g.bRunning && wl_display_dispatch(pDisplay) != -1) {
    }
    return 0;
}
