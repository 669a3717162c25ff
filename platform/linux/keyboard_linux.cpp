// Chooses how keystrokes reach the focused window. A Wayland session (WAYLAND_DISPLAY set) has its
// own routes, picked by the globals the compositor offers (a wlroots virtual keyboard, KWin's fake
// input), else the desktop's RemoteDesktop portal: XTEST there would reach XWayland's windows only.
// Without WAYLAND_DISPLAY, XTEST on the X display.

#include <cstdlib>

#include "platform/keyboard.h"
#include "platform/linux/keyboardroutes_linux.h"
#include "platform/linux/waylandseat.h"

namespace {

std::unique_ptr<CKeyboard> OpenWaylandKeyboard(CKeyboard::OpenResult& result) {
    std::unique_ptr<CWaylandSeat> pSeat = CWaylandSeat::Connect();
    if (!pSeat) {
        result.failure = CKeyboard::kNoWaylandDisplay;
        return nullptr;
    }
    // A route that fails may have left the connection broken: the next one starts on a new one.
    if (pSeat->GlobalVersion("zwp_virtual_keyboard_manager_v1") != 0) {
        if (auto pKeyboard = OpenVirtualKeyboard(std::move(pSeat)))
            return pKeyboard;
        pSeat = CWaylandSeat::Connect();
    }
    result.failure = CKeyboard::kNoWaylandRoute;
    if (pSeat && pSeat->GlobalVersion("org_kde_kwin_fake_input") != 0) {
        if (auto pKeyboard = OpenKdeFakeInput(std::move(pSeat), result.failure))
            return pKeyboard;
        pSeat = CWaylandSeat::Connect();
    }
    if (pSeat)
        return OpenPortalKeyboard(std::move(pSeat), result);
    return nullptr;
}

}  // namespace

std::unique_ptr<CKeyboard> CKeyboard::Open(OpenResult* pResult) {
    OpenResult result;
    if (pResult)
        result.strConsentToken = pResult->strConsentToken;
    std::unique_ptr<CKeyboard> pKeyboard;
    const char* pszWayland = std::getenv("WAYLAND_DISPLAY");
    if (pszWayland && *pszWayland) {
        pKeyboard = OpenWaylandKeyboard(result);
    } else {
        pKeyboard = OpenX11Keyboard();
        if (!pKeyboard)
            result.failure = kNoX11Keyboard;
    }
    if (pResult)
        *pResult = result;
    return pKeyboard;
}
