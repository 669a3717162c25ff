#pragma once
// Types characters into the window that has the keyboard focus, as synthesized key presses and
// releases under the keyboard layout that is active now.
//
// Open() chooses the route once, for the connection: on a Wayland session (WAYLAND_DISPLAY set) by
// what the compositor offers, a virtual keyboard with a keymap of its own (wlroots compositors),
// KWin's fake input, or the desktop's RemoteDesktop portal; otherwise XTEST on the X display.
//
// A character becomes a key and the modifiers that produce it (Shift, AltGr, ...): the modifiers are
// pressed, the key pressed and released, the modifiers released. Every press is paired with its
// release. On X11 a character that the layout cannot produce is typed through a spare key: all such
// characters of a record are bound in one keymap change at BeginRecord(), keep their keys for the
// records after it, and the keys are restored when the keyboard is destroyed (at Disconnect), at least
// 50 ms after their last use (when no spare key is left, the one used longest ago takes the new
// character, at least 50 ms after its last use).
// The virtual keyboard types any character: its keymap holds the record's characters. KWin's fake
// input and the portal send keys of the compositor's own layout (the one in use where the desktop
// tells it, else its first), an accent on a dead key as that dead key and the key that composes it;
// a character that layout lacks is not typed there (TypeCharacter is false), never replaced by another.
//
// Use: BeginRecord() with the record's characters (takes up the layout in force), TypeCharacter() or
// TypeKey() for each key, EndRecord(). Pacing is the caller's. (On Windows a
// character the layout lacks is sent as the character itself, which SendInput can do: see
// keyboard_win32.cpp.)

#include <memory>
#include <string>
#include <string_view>

class CKeyboard {
public:
    enum Key { kReturn, kTab };
    // How the keys reach the focused window.
    enum Route { kX11Test, kVirtualKeyboard, kKdeFakeInput, kRemoteDesktopPortal, kSendInput };
    // Why no keyboard could be opened.
    enum Failure {
        kNoFailure,
        kNoX11Keyboard,     // no X display with XTEST (and no Wayland session)
        kNoWaylandDisplay,  // WAYLAND_DISPLAY is set, but no compositor answers there
        kNoWaylandRoute,    // the compositor offers none of the routes, and no portal can make a session
        kNoKeymap,          // a keycode route, but the compositor tells no keyboard layout
        kPortalRefused,     // the user (or the desktop) refused the portal's remote-desktop session
        kPortalFailed,      // the portal made a session, but could not start it with a keyboard
    };

    // What Open() is given and what it found. strConsentToken: the portal's token that lets a new
    // session start without asking the user again (kept by the caller between connections); Open()
    // replaces it with the one to keep for the next time, or empties it.
    struct OpenResult {
        Failure failure = kNoFailure;
        std::string strConsentToken;
    };

    // Null when no keyboard can be reached; pResult (optional) then says why.
    static std::unique_ptr<CKeyboard> Open(OpenResult* pResult = nullptr);

    virtual ~CKeyboard() = default;
    virtual Route GetRoute() const = 0;
    // strRecord: every character the record will type (keys for them may be prepared here).
    virtual void BeginRecord(std::u32string_view strRecord) = 0;
    // False when the character cannot be typed at all: nothing was typed for it.
    virtual bool TypeCharacter(char32_t cp) = 0;
    virtual bool TypeKey(Key key) = 0;
    virtual void EndRecord() = 0;
    // True when keys are typed as on the first of the desktop's several layouts, because the desktop
    // does not tell which of them is in use.
    virtual bool TypesOnFirstOfSeveralLayouts() const { return false; }
};
