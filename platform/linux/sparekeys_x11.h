#pragma once
// Keys lent to the characters that the keyboard layout lacks, on an X server. A key without any symbol
// in the server's keymap is given such a character (a letter with its capital on the shifted level)
// and keeps it from record to record, so that records with the same characters change the keymap
// once, not once per character: each change makes every X client (the window manager first) fetch and
// rebuild its keymap. All the characters a record still needs are bound in one change.
//
// The keys go back to having no symbol at Restore() (the keyboard's end, at Disconnect), never sooner
// than kHold after their last press, so that the window that received the key has read the mapping
// first. A key that another keymap has taken over meanwhile (the user switched the layout) is no
// longer ours: it is forgotten at the next TakeUp() and never written back.
//
// A change is one XKB SetMap over the range from the lowest to the highest key changed; the keys in
// between are written back as the server has them, read and written while the server is grabbed. It
// goes to the core keyboard and every keyboard attached to it (XTEST's among them): a keyboard left
// out would bring its own keymap back to the core keyboard with its next key.

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdint>
#include <vector>

class CSpareKeys {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kHold = std::chrono::milliseconds(50);

    // A character as the keysyms of a key's plain and shifted levels (the same twice when uncased).
    struct Character {
        xkb_keysym_t sym = XKB_KEY_NoSymbol;
        xkb_keysym_t shiftedSym = XKB_KEY_NoSymbol;
    };

    CSpareKeys(xcb_connection_t* pConn, xcb_keycode_t minKeycode, xcb_keycode_t maxKeycode)
        : m_pConn(pConn), m_minKeycode(minKeycode), m_maxKeycode(maxKeycode) {}

    // Takes up the keymap the server has now (not owned; it must live until the next TakeUp): a key
    // that no longer carries our character is no longer ours.
    void TakeUp(xkb_keymap* pKeymap);
    // The key that carries the character whose plain level is sym, or 0.
    xcb_keycode_t KeyFor(xkb_keysym_t sym) const;
    // Whether the key is one of ours (its symbols in a keymap taken up earlier may be gone).
    bool IsLent(xcb_keycode_t keycode) const;
    // Binds the characters (all those of a record that its layout lacks) that no key carries yet, in
    // one keymap change, on keys without any symbol and then on ours that carry none of these
    // characters (the one pressed longest ago first), as far as there are keys. False when the server
    // refused the change.
    bool Bind(const std::vector<Character>& characters);
    // Binds one character; when no key is free, the key pressed longest ago takes it, kHold after that
    // press. The key, or 0 when none can be had.
    xcb_keycode_t BindOne(const Character& character);
    // The key was pressed now: its hold starts.
    void Pressed(xcb_keycode_t keycode);
    // Gives every key back (kHold after the last press) in one change.
    void Restore();
    // How many keys are lent now.
    size_t Count() const { return m_spares.size(); }

private:
    struct Spare {
        xcb_keycode_t keycode = 0;
        Character bound;  // sym is NoSymbol while the key carries nothing of ours
        Clock::time_point lastUse{};
        std::vector<uint8_t> original;  // the key's symbol map before we took it, as XKB sends it
    };
    struct Change {
        xcb_keycode_t keycode;
        Character character;  // NoSymbol: the key goes back to its original
    };

    Spare* NewSpare(const std::vector<Change>& planned);
    Spare* OldestSpareOutside(const std::vector<Character>& characters, const std::vector<Change>& planned);
    Spare* SpareOf(xcb_keycode_t keycode);
    // Writes the changes in one request; false when the server refused it or a key to be taken has
    // meanwhile got symbols.
    bool Write(const std::vector<Change>& changes);

    xcb_connection_t* m_pConn;
    xcb_keycode_t m_minKeycode, m_maxKeycode;
    xkb_keymap* m_pKeymap = nullptr;
    std::vector<Spare> m_spares;
};
