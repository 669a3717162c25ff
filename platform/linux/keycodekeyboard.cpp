#include "platform/linux/keycodekeyboard.h"

namespace {

constexpr uint32_t kEvdevOffset = 8;  // an XKB keycode is the evdev code plus 8

}  // namespace

bool CKeycodeKeyboard::TakeUpKeymap() {
    m_pSeat->WatchKeymap();
    m_pSeat->Roundtrip();
    if (m_pSeat->Keymap() != m_pKeymap) {
        m_pKeymap = m_pSeat->Keymap();
        m_keys.emplace(m_pKeymap);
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
    if (!m_pKeymap || !m_keys || !m_keys->Find(sym, keycode, mods))
        return false;
    constexpr int kMods = CKeymapKeys::kRealModifiers;
    for (int mod = 0; mod < kMods; ++mod) {
        if (mods & (1u << mod))
            SendKey(m_keys->ModifierKey(mod) - kEvdevOffset, true);
    }
    SendKey(keycode - kEvdevOffset, true);
    SendKey(keycode - kEvdevOffset, false);
    for (int mod = kMods - 1; mod >= 0; --mod) {
        if (mods & (1u << mod))
            SendKey(m_keys->ModifierKey(mod) - kEvdevOffset, false);
    }
    return Sync();
}
