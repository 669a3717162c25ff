#pragma once
// Types characters into the window that has the keyboard focus, as synthesized key presses and
// releases under the keyboard layout that is active now.
//
// A character becomes a key and the modifiers that produce it (Shift, AltGr, ...): the modifiers are
// pressed, the key pressed and released, the modifiers released. Every press is paired with its
// release. A character that the layout cannot produce is typed through a spare key, which is given
// that character for the record and restored at least 50 ms after its last use. When no spare key
// is left, the one used longest ago takes the new character, at least 50 ms after its last use.
//
// Use: BeginRecord() (takes up the layout in force), TypeCharacter() or TypeKey() for each key,
// EndRecord() (gives spare keys back). Pacing is the caller's. (On Windows a character the layout
// lacks is sent as the character itself, which SendInput can do: see keyboard_win32.cpp.)

#include <memory>

class CKeyboard {
public:
    enum Key { kReturn, kTab };

    // Null when no keyboard can be reached: no display, or it cannot synthesize keys.
    static std::unique_ptr<CKeyboard> Open();

    virtual ~CKeyboard() = default;
    virtual void BeginRecord() = 0;
    // False when the character cannot be typed at all.
    virtual bool TypeCharacter(char32_t cp) = 0;
    virtual bool TypeKey(Key key) = 0;
    virtual void EndRecord() = 0;
};
