#pragma once
// The keys of an xkbcommon keymap that type a keysym, on its first layout and without locks: the key
// and the modifiers (Shift, AltGr, ...) to hold, and for each modifier a key that sets it alone.
//
// Of the keys that carry a keysym, one with a keycode from 8 to 255 is taken whenever there is one:
// the focused window may be an X11 client of XWayland, which cannot receive a higher keycode (KDE's and
// GNOME's keymaps carry `$` and `€` on such keys too). Among those, the fewest modifiers win. A higher
// keycode is used only when no lower one carries the keysym; it still reaches native windows.
//
// The keymap is not owned and must outlive the object.

#include <xkbcommon/xkbcommon.h>

#include <array>

class CKeymapKeys {
public:
    static constexpr int kRealModifiers = 8;              // Shift, Lock, Control, Mod1 ... Mod5
    static constexpr xkb_keycode_t kMaxX11Keycode = 255;  // the highest keycode X11 can carry

    explicit CKeymapKeys(xkb_keymap* pKeymap);

    // The key and the modifiers to hold for a keysym; false when no key gives it.
    bool Find(xkb_keysym_t sym, xkb_keycode_t& keycode, xkb_mod_mask_t& mods) const;
    // A key that sets real modifier nMod alone, 0 when there is none.
    xkb_keycode_t ModifierKey(int nMod) const { return m_modifierKeys[nMod]; }

private:
    void FindModifierKeys();

    xkb_keymap* m_pKeymap;
    std::array<xkb_keycode_t, kRealModifiers> m_modifierKeys{};
};
