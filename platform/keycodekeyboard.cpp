#include "platform/keycodekeyboard.h"

#include <bit>

namespace {

constexpr uint32_t kEvdevOffset = 8;  // an XKB keycode is the evdev code plus 8
// Keys that set a modifier on every keyboard, tried before any other: left and right Shift, AltGr,
// the Control keys, left Alt, the Windows key.
constexpr uint32_t kUsualModifierKeys[] = {42, 54, 100, 29, 97, 56, 125};

// The modifiers a key sets while it is held alone, or 0 when it sets none or leaves one locked.
xkb_mod_mask_t ModifiersOf(xkb_keymap* pKeymap, xkb_keycode_t keycode) {
    xkb_state* pState = xkb_state_new(pKeymap);
    if (!pState)
        return 0;
    xkb_state_update_key(pState, keycode, XKB_KEY_DOWN);
    const xkb_mod_mask_t held = xkb_state_serialize_mods(pState, XKB_STATE_MODS_DEPRESSED);
    xkb_state_update_key(pState, keycode, XKB_KEY_UP);
    const xkb_mod_mask_t left = xkb_state_serialize_mods(pState, XKB_STATE_MODS_EFFECTIVE);
    xkb_state_unref(pState);
    return left == 0 ? held : 0;
}

}  // namespace

bool CKeycodeKeyboard::TakeUpKeymap() {
    m_pSeat->WatchKeymap();
    m_pSeat->Roundtrip();
    if (m_pSeat->Keymap() != m_pKeymap) {
        m_pKeymap = m_pSeat->Keymap();
        FindModifierKeys();
    }
    return m_pKeymap != nullptr;
}

void CKeycodeKeyboard::BeginRecord(std::u32string_view) {
    TakeUpKeymap();
}

bool CKeycodeKeyboard::TypeCharacter(char32_t cp) {
    // A line feed is typed as the Enter key, as on every route.
    const xkb_keysym_t sym = cp == U'\n' ? XKB_KEY_Return : xkb_utf32_to_keysym(cp);
    return sym != XKB_KEY_NoSymbol && TypeKeysym(sym);
}

bool CKeycodeKeyboard::TypeKey(Key key) {
    return TypeKeysym(key == kReturn ? XKB_KEY_Return : XKB_KEY_Tab);
}

// Modifiers down, key down, key up, modifiers up; the compositor has taken all of it on return.
bool CKeycodeKeyboard::TypeKeysym(xkb_keysym_t sym) {
    xkb_keycode_t keycode = 0;
    xkb_mod_mask_t mods = 0;
    if (!m_pKeymap || !Find(sym, keycode, mods))
        return false;
    for (int mod = 0; mod < kRealModifiers; ++mod) {
        if (mods & (1u << mod))
            SendKey(m_modifierKeys[mod] - kEvdevOffset, true);
    }
    SendKey(keycode - kEvdevOffset, true);
    SendKey(keycode - kEvdevOffset, false);
    for (int mod = kRealModifiers - 1; mod >= 0; --mod) {
        if (mods & (1u << mod))
            SendKey(m_modifierKeys[mod] - kEvdevOffset, false);
    }
    return Sync();
}

void CKeycodeKeyboard::FindModifierKeys() {
    m_modifierKeys.fill(0);
    if (!m_pKeymap)
        return;
    auto take = [this](xkb_keycode_t keycode) {
        const xkb_mod_mask_t mods = ModifiersOf(m_pKeymap, keycode);
        if (std::popcount(mods) != 1)
            return;
        const int mod = std::countr_zero(mods);
        if (mod < kRealModifiers && !m_modifierKeys[mod])
            m_modifierKeys[mod] = keycode;
    };
    for (uint32_t nCode : kUsualModifierKeys)
        take(nCode + kEvdevOffset);
    for (xkb_keycode_t keycode = xkb_keymap_min_keycode(m_pKeymap);
         keycode <= xkb_keymap_max_keycode(m_pKeymap); ++keycode)
        take(keycode);
}

// The key and the modifiers to hold for a keysym on the first layout, fewest modifiers first.
bool CKeycodeKeyboard::Find(xkb_keysym_t sym, xkb_keycode_t& keycode, xkb_mod_mask_t& mods) const {
    constexpr xkb_layout_index_t kLayout = 0;
    xkb_state* pScratch = xkb_state_new(m_pKeymap);
    if (!pScratch)
        return false;
    int nBest = kRealModifiers + 1;
    for (xkb_keycode_t kc = xkb_keymap_min_keycode(m_pKeymap); kc <= xkb_keymap_max_keycode(m_pKeymap);
         ++kc) {
        if (xkb_keymap_num_layouts_for_key(m_pKeymap, kc) == 0)
            continue;
        const xkb_level_index_t nLevels = xkb_keymap_num_levels_for_key(m_pKeymap, kc, kLayout);
        for (xkb_level_index_t level = 0; level < nLevels; ++level) {
            const xkb_keysym_t* pSyms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(m_pKeymap, kc, kLayout, level, &pSyms) != 1 ||
                pSyms[0] != sym)
                continue;
            xkb_mod_mask_t masks[16];
            const size_t nMasks = xkb_keymap_key_get_mods_for_level(m_pKeymap, kc, kLayout, level, masks, 16);
            for (size_t i = 0; i < nMasks; ++i) {
                const xkb_mod_mask_t press = masks[i];
                bool bKeys = press < (1u << kRealModifiers);
                for (int mod = 0; bKeys && mod < kRealModifiers; ++mod)
                    bKeys = !(press & (1u << mod)) || m_modifierKeys[mod];
                if (!bKeys || std::popcount(press) >= nBest)
                    continue;
                // Held this way, the key must give the keysym itself.
                xkb_state_update_mask(pScratch, press, 0, 0, 0, 0, kLayout);
                if (xkb_state_key_get_one_sym(pScratch, kc) != sym)
                    continue;
                nBest = std::popcount(press);
                keycode = kc;
                mods = press;
            }
        }
    }
    xkb_state_unref(pScratch);
    return nBest <= kRealModifiers;
}
