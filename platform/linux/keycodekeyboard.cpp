/*
 * Turns characters into strokes on the keymap that the Wayland seat announces, and leaves the
 * sending of each key to a derived class. TakeUpKeymap, run by BeginRecord, sets the keymap, key
 * table and layout that later lookups use; until it has found a keymap, typing returns false. Caps
 * Lock arrives separately through OnKeyState and affects only the lookup of characters.
 */
#include "platform/linux/keycodekeyboard.h"

#include <cstdlib>

#include "keystate-client-protocol.h"

namespace {

constexpr uint32_t kEvdevOffset = 8;  // an XKB keycode is the evdev code plus 8

// The locale whose compose table the focused program reads dead keys with, as xkbcommon takes it.
const char* ComposeLocale() {
    // The first variable that is set and not empty wins: with LC_ALL empty, LC_CTYPE unset and
    // LANG=de_DE.UTF-8, the result is de_DE.UTF-8.
    for (const char* pszName : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* pszValue = std::getenv(pszName);
        if (pszValue && *pszValue)
            return pszValue;
    }
    return "C";
}

}  // namespace

CKeycodeKeyboard::CKeycodeKeyboard(std::unique_ptr<CWaylandSeat> pSeat) : m_pSeat(std::move(pSeat)) {
    if (xkb_context* pContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
        m_pCompose =
            xkb_compose_table_new_from_locale(pContext, ComposeLocale(), XKB_COMPOSE_COMPILE_NO_FLAGS);
        // The compose table holds its own reference to the context. If no table could be made,
        // m_pCompose stays null and accents cannot be composed from dead keys.
        xkb_context_unref(pContext);
    }
    // KWin tells every client the state of Caps Lock.
    if (m_pSeat->GlobalVersion(org_kde_kwin_keystate_interface.name) != 0) {
        // Static because libwayland keeps the pointer to the listener, not a copy.
        static const org_kde_kwin_keystate_listener listener = {OnKeyState};
        m_pKeyState = static_cast<org_kde_kwin_keystate*>(m_pSeat->Bind(&org_kde_kwin_keystate_interface, 1));
        if (m_pKeyState) {
            org_kde_kwin_keystate_add_listener(m_pKeyState, &listener, this);
            org_kde_kwin_keystate_fetchStates(m_pKeyState);
        }
    }
    m_pActiveLayout = CActiveLayout::Open();
}

CKeycodeKeyboard::~CKeycodeKeyboard() {
    // The key table holds a bare pointer to the compose table, so it goes first.
    m_keys.reset();
    if (m_pKeyState) {
        if (org_kde_kwin_keystate_get_version(m_pKeyState) >= ORG_KDE_KWIN_KEYSTATE_DESTROY_SINCE_VERSION)
            org_kde_kwin_keystate_destroy(m_pKeyState);
        else
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(m_pKeyState));
    }
    xkb_compose_table_unref(m_pCompose);
}

void CKeycodeKeyboard::OnKeyState(void* pData, org_kde_kwin_keystate*, uint32_t nKey, uint32_t nState) {
    if (nKey == ORG_KDE_KWIN_KEYSTATE_KEY_CAPSLOCK)
        static_cast<CKeycodeKeyboard*>(pData)->m_bCapsLock = nState == ORG_KDE_KWIN_KEYSTATE_STATE_LOCKED;
}

bool CKeycodeKeyboard::TakeUpKeymap() {
    m_pSeat->WatchKeymap();
    m_pSeat->Roundtrip();
    // Building the key table tries every keycode for modifiers, so it is done only when the keymap
    // pointer differs.
    if (m_pSeat->Keymap() != m_pKeymap) {
        m_pKeymap = m_pSeat->Keymap();
        m_keys.emplace(m_pKeymap, m_pCompose);
    }
    if (!m_pKeymap)
        return false;
    const xkb_layout_index_t nLayouts = xkb_keymap_num_layouts(m_pKeymap);
    m_nLayout = m_pActiveLayout ? m_pActiveLayout->Index() : 0;
    // The desktop's index may not fit this keymap: index 2 with two layouts becomes 0.
    if (m_nLayout >= nLayouts)
        m_nLayout = 0;
    return true;
}

bool CKeycodeKeyboard::TypesOnFirstOfSeveralLayouts() const {
    return !m_pActiveLayout && m_pKeymap && xkb_keymap_num_layouts(m_pKeymap) > 1;
}

void CKeycodeKeyboard::BeginRecord(std::u32string_view) {
    TakeUpKeymap();
}

bool CKeycodeKeyboard::TypeCharacter(char32_t cp) {
    if (!m_pKeymap || !m_keys)
        return false;
    // A line feed is typed as the Enter key, as on every route.
    if (cp == U'\n')
        return TypeKey(kReturn);
    xkb_mod_mask_t locked = 0;
    const xkb_mod_index_t nLock = xkb_keymap_mod_get_index(m_pKeymap, XKB_MOD_NAME_CAPS);
    if (m_bCapsLock && nLock != XKB_MOD_INVALID)
        locked = 1u << nLock;
    // One stroke, or two for a dead key and the key after it; empty when the layout cannot give
    // the character.
    const std::vector<CKeymapKeys::Stroke> strokes = m_keys->Find(cp, m_nLayout, locked);
    for (const CKeymapKeys::Stroke& stroke : strokes)
        Press(stroke);
    return !strokes.empty() && Sync();
}

bool CKeycodeKeyboard::TypeKey(Key key) {
    CKeymapKeys::Stroke stroke;
    if (!m_pKeymap || !m_keys ||
        !m_keys->FindKeysym(key == kReturn ? XKB_KEY_Return : XKB_KEY_Tab, m_nLayout, 0, stroke))
        return false;
    Press(stroke);
    return Sync();
}

// Modifiers down, key down, key up, modifiers up.
void CKeycodeKeyboard::Press(const CKeymapKeys::Stroke& stroke) {
    constexpr int kMods = CKeymapKeys::kRealModifiers;
    // FindKeysym accepts only modifiers that have a key, so the subtraction cannot wrap below
    // zero.
    for (int mod = 0; mod < kMods; ++mod) {
        if (stroke.mods & (1u << mod))
            SendKey(m_keys->ModifierKey(mod) - kEvdevOffset, true);
    }
    SendKey(stroke.keycode - kEvdevOffset, true);
    SendKey(stroke.keycode - kEvdevOffset, false);
    for (int mod = kMods - 1; mod >= 0; --mod) {
        if (stroke.mods & (1u << mod))
            SendKey(m_keys->ModifierKey(mod) - kEvdevOffset, false);
    }
}
