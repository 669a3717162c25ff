#include "platform/linux/keymapkeys.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

// The dead keys: an accent that waits for the next key.
bool IsDeadKeysym(xkb_keysym_t sym) {
    return sym >= XKB_KEY_dead_grave && sym <= XKB_KEY_dead_greek;
}

}  // namespace

CKeymapKeys::CKeymapKeys(xkb_keymap* pKeymap, xkb_compose_table* pCompose)
    : m_pKeymap(pKeymap), m_pCompose(pCompose) {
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

std::vector<CKeymapKeys::Stroke> CKeymapKeys::Find(char32_t cp, xkb_layout_index_t nLayout,
                                                   xkb_mod_mask_t locked) const {
    std::vector<Stroke> strokes;
    const xkb_keysym_t sym = xkb_utf32_to_keysym(cp);
    Stroke stroke;
    if (sym != XKB_KEY_NoSymbol && FindKeysym(sym, nLayout, locked, stroke))
        strokes.push_back(stroke);
    else
        FindComposed(cp, nLayout, locked, strokes);
    return strokes;
}

bool CKeymapKeys::FindKeysym(xkb_keysym_t sym, xkb_layout_index_t nLayout, xkb_mod_mask_t locked,
                             Stroke& stroke) const {
    if (!m_pKeymap)
        return false;
    xkb_state* pScratch = xkb_state_new(m_pKeymap);
    if (!pScratch)
        return false;
    constexpr int kNone = 2 * (kRealModifiers + 1);
    int nBest = kNone;
    // Held this way, the key must give the keysym itself, the locked modifiers included.
    auto tryPress = [&](xkb_keycode_t kc, xkb_mod_mask_t press) {
        if (press >= (1u << kRealModifiers) || Cost(kc, press) >= nBest)
            return;
        for (int mod = 0; mod < kRealModifiers; ++mod) {
            if ((press & (1u << mod)) && !m_modifierKeys[mod])
                return;
        }
        xkb_state_update_mask(pScratch, press, 0, locked, 0, 0, nLayout);
        if (xkb_state_key_get_one_sym(pScratch, kc) != sym)
            return;
        nBest = Cost(kc, press);
        stroke = {kc, press};
    };
    for (xkb_keycode_t kc = xkb_keymap_min_keycode(m_pKeymap); kc <= xkb_keymap_max_keycode(m_pKeymap);
         ++kc) {
        // A key with fewer layouts than the keymap gives one of its own for the others.
        xkb_state_update_mask(pScratch, 0, 0, locked, 0, 0, nLayout);
        const xkb_layout_index_t nKeyLayout = xkb_state_key_get_layout(pScratch, kc);
        if (nKeyLayout == XKB_LAYOUT_INVALID)
            continue;
        const xkb_level_index_t nLevels = xkb_keymap_num_levels_for_key(m_pKeymap, kc, nKeyLayout);
        for (xkb_level_index_t level = 0; level < nLevels; ++level) {
            const xkb_keysym_t* pSyms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(m_pKeymap, kc, nKeyLayout, level, &pSyms) != 1 ||
                pSyms[0] != sym)
                continue;
            xkb_mod_mask_t masks[16];
            const size_t nMasks =
                xkb_keymap_key_get_mods_for_level(m_pKeymap, kc, nKeyLayout, level, masks, 16);
            for (size_t i = 0; i < nMasks; ++i) {
                // A locked modifier needs no key; one more held may undo what it does (Shift under
                // Caps Lock).
                const xkb_mod_mask_t press = masks[i] & ~locked;
                tryPress(kc, press);
                for (int mod = 0; locked && mod < kRealModifiers; ++mod)
                    tryPress(kc, press | (1u << mod));
            }
        }
    }
    xkb_state_unref(pScratch);
    return nBest < kNone;
}

std::vector<xkb_keysym_t> CKeymapKeys::KeysymsOf(xkb_layout_index_t nLayout) const {
    std::vector<xkb_keysym_t> syms;
    for (xkb_keycode_t kc = xkb_keymap_min_keycode(m_pKeymap); kc <= xkb_keymap_max_keycode(m_pKeymap);
         ++kc) {
        const xkb_layout_index_t nLayouts = xkb_keymap_num_layouts_for_key(m_pKeymap, kc);
        if (nLayouts == 0)
            continue;
        const xkb_layout_index_t nKeyLayout = nLayout < nLayouts ? nLayout : 0;
        const xkb_level_index_t nLevels = xkb_keymap_num_levels_for_key(m_pKeymap, kc, nKeyLayout);
        for (xkb_level_index_t level = 0; level < nLevels; ++level) {
            const xkb_keysym_t* pSyms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(m_pKeymap, kc, nKeyLayout, level, &pSyms) == 1 &&
                std::find(syms.begin(), syms.end(), pSyms[0]) == syms.end())
                syms.push_back(pSyms[0]);
        }
    }
    return syms;
}

bool CKeymapKeys::FindComposed(char32_t cp, xkb_layout_index_t nLayout, xkb_mod_mask_t locked,
                               std::vector<Stroke>& strokes) const {
    if (!m_pKeymap || !m_pCompose)
        return false;
    char szWanted[8] = {};
    if (xkb_keysym_to_utf8(xkb_utf32_to_keysym(cp), szWanted, sizeof szWanted) <= 1)
        return false;
    const std::vector<xkb_keysym_t> syms = KeysymsOf(nLayout);
    xkb_compose_state* pCompose = xkb_compose_state_new(m_pCompose, XKB_COMPOSE_STATE_NO_FLAGS);
    if (!pCompose)
        return false;
    auto composes = [&](xkb_keysym_t dead, xkb_keysym_t next) {
        char szText[8];
        xkb_compose_state_reset(pCompose);
        xkb_compose_state_feed(pCompose, dead);
        xkb_compose_state_feed(pCompose, next);
        return xkb_compose_state_get_status(pCompose) == XKB_COMPOSE_COMPOSED &&
               xkb_compose_state_get_utf8(pCompose, szText, sizeof szText) > 0 &&
               std::strcmp(szText, szWanted) == 0;
    };
    bool bFound = false;
    for (xkb_keysym_t dead : syms) {
        if (!IsDeadKeysym(dead))
            continue;
        // The space bar first, then the dead key again, then every other key of the layout.
        std::vector<xkb_keysym_t> nexts = {XKB_KEY_space, dead};
        for (xkb_keysym_t sym : syms) {
            if (!IsDeadKeysym(sym))
                nexts.push_back(sym);
        }
        Stroke first, second;
        for (xkb_keysym_t next : nexts) {
            if (composes(dead, next) && FindKeysym(dead, nLayout, locked, first) &&
                FindKeysym(next, nLayout, locked, second)) {
                strokes = {first, second};
                bFound = true;
                break;
            }
        }
        if (bFound)
            break;
    }
    xkb_compose_state_unref(pCompose);
    return bFound;
}
