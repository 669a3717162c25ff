#include "platform/linux/keymapkeys.h"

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

// How much a way to type a keysym costs: any keycode X11 cannot carry costs more than every one it
// can, then each modifier held.
int Cost(xkb_keycode_t keycode, xkb_mod_mask_t mods) {
    const int nAboveX11 = keycode > CKeymapKeys::kMaxX11Keycode ? CKeymapKeys::kRealModifiers + 1 : 0;
    return nAboveX11 + std::popcount(mods);
}

}  // namespace

CKeymapKeys::CKeymapKeys(xkb_keymap* pKeymap) : m_pKeymap(pKeymap) {
    FindModifierKeys();
}

void CKeymapKeys::FindModifierKeys() {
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

bool CKeymapKeys::Find(xkb_keysym_t sym, xkb_keycode_t& keycode, xkb_mod_mask_t& mods) const {
    constexpr xkb_layout_index_t kLayout = 0;
    if (!m_pKeymap)
        return false;
    xkb_state* pScratch = xkb_state_new(m_pKeymap);
    if (!pScratch)
        return false;
    constexpr int kNone = 2 * (kRealModifiers + 1);
    int nBest = kNone;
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
                if (!bKeys || Cost(kc, press) >= nBest)
                    continue;
                // Held this way, the key must give the keysym itself.
                xkb_state_update_mask(pScratch, press, 0, 0, 0, 0, kLayout);
                if (xkb_state_key_get_one_sym(pScratch, kc) != sym)
                    continue;
                nBest = Cost(kc, press);
                keycode = kc;
                mods = press;
            }
        }
    }
    xkb_state_unref(pScratch);
    return nBest < kNone;
}
