#pragma once
// The keys of an xkbcommon keymap that type a character on one of its layouts, under the modifiers
// locked now (Caps Lock): the key and the modifiers (Shift, AltGr, ...) to hold, and for each
// modifier a key that sets it alone.
//
// Of the keys that carry a keysym, one with a keycode from 8 to 255 is taken whenever there is one:
// the focused window may be an X11 client of XWayland, which cannot receive a higher keycode (KDE's and
// GNOME's keymaps carry `$` and `€` on such keys too). Among those, the fewest modifiers win. A higher
// keycode is used only when no lower one carries the keysym; it still reaches native windows.
//
// A character that no key gives but a dead key does (`^` and `´` on a German layout, `ü` on a French
// one) is typed as that dead key and the key after it that composes the character in the compose
// table given (the user's locale's, which the focused program reads its keys with): the space bar
// where it gives the accent itself, the dead key again, or the base letter.
//
// The keymap and the compose table are not owned and must outlive the object.

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <vector>

class CKeymapKeys {
public:
    static constexpr int kRealModifiers = 8;              // Shift, Lock, Control, Mod1 ... Mod5
    static constexpr xkb_keycode_t kMaxX11Keycode = 255;  // the highest keycode X11 can carry

    // A key pressed and released while the modifiers are held.
    struct Stroke {
        xkb_keycode_t keycode = 0;
        xkb_mod_mask_t mods = 0;
    };

    // pCompose null: no dead keys are used.
    explicit CKeymapKeys(xkb_keymap* pKeymap, xkb_compose_table* pCompose = nullptr);

    // The strokes that type character cp on layout nLayout while the modifiers in locked are locked:
    // one, or a dead key and the key after it; empty when the layout cannot type it.
    std::vector<Stroke> Find(char32_t cp, xkb_layout_index_t nLayout, xkb_mod_mask_t locked = 0) const;
    // The key and modifiers that give keysym sym itself; false when no key gives it.
    bool FindKeysym(xkb_keysym_t sym, xkb_layout_index_t nLayout, xkb_mod_mask_t locked,
                    Stroke& stroke) const;
    // A key that sets real modifier nMod alone, 0 when there is none.
    xkb_keycode_t ModifierKey(int nMod) const { return m_modifierKeys[nMod]; }

private:
    void FindModifierKeys();
    // Every keysym the keys give on the layout, at any level.
    std::vector<xkb_keysym_t> KeysymsOf(xkb_layout_index_t nLayout) const;
    bool FindComposed(char32_t cp, xkb_layout_index_t nLayout, xkb_mod_mask_t locked,
                      std::vector<Stroke>& strokes) const;

    xkb_keymap* m_pKeymap;
    xkb_compose_table* m_pCompose;
    std::array<xkb_keycode_t, kRealModifiers> m_modifierKeys{};
};
