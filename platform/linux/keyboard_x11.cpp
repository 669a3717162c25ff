// Keystrokes on X11: XTEST fake key events, with the keyboard layout read through xkbcommon.

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <vector>

#include "platform/keyboard.h"
#include "platform/linux/keyboardroutes_linux.h"
#include "platform/linux/sparekeys_x11.h"

namespace {

constexpr int kRealModifiers = 8;  // Shift, Lock, Control, Mod1 ... Mod5
constexpr xkb_mod_mask_t kShiftMask = 1u << 0;
constexpr xkb_mod_mask_t kLockMask = 1u << 1;

class CX11Keyboard : public CKeyboard {
public:
    CX11Keyboard(xcb_connection_t* pConn, xkb_context* pContext, int32_t nDevice)
        : m_pConn(pConn),
          m_pContext(pContext),
          m_nDevice(nDevice),
          m_minKeycode(xcb_get_setup(pConn)->min_keycode),
          m_maxKeycode(xcb_get_setup(pConn)->max_keycode),
          m_spareKeys(pConn, xcb_get_setup(pConn)->min_keycode, xcb_get_setup(pConn)->max_keycode) {}

    // The spare keys go back at the end of the connection.
    ~CX11Keyboard() override {
        m_spareKeys.Restore();
        Release();
        xkb_context_unref(m_pContext);
        xcb_disconnect(m_pConn);
    }

    Route GetRoute() const override { return kX11Test; }

    // Takes up the keymap and binds every character of the record that it lacks, in one change.
    void BeginRecord(std::u32string_view strRecord) override {
        DropEvents();
        Refresh();
        m_spareKeys.TakeUp(m_pKeymap);
        std::vector<CSpareKeys::Character> missing;
        for (char32_t cp : strRecord) {
            const xkb_keysym_t sym = xkb_utf32_to_keysym(cp);
            xkb_keycode_t keycode = 0;
            xkb_mod_mask_t mods = 0;
            if (sym != XKB_KEY_NoSymbol && !Find(sym, keycode, mods))
                missing.push_back(SpareCharacter(sym));
        }
        m_spareKeys.Bind(missing);
    }

    bool TypeCharacter(char32_t cp) override {
        // A line feed is typed as the Enter key, as the keyboard has no key of its own for it.
        const xkb_keysym_t sym = cp == U'\n' ? XKB_KEY_Return : xkb_utf32_to_keysym(cp);
        return sym != XKB_KEY_NoSymbol && TypeKeysym(sym);
    }

    bool TypeKey(Key key) override { return TypeKeysym(key == kReturn ? XKB_KEY_Return : XKB_KEY_Tab); }

    void EndRecord() override { DropEvents(); }

private:
    // A letter goes on its spare key as a lower- and uppercase pair, which is given the alphabetic
    // key type: then Shift, with Caps Lock taken into account, picks the case.
    static CSpareKeys::Character SpareCharacter(xkb_keysym_t sym) {
        const xkb_keysym_t lower = xkb_keysym_to_lower(sym), upper = xkb_keysym_to_upper(sym);
        return lower != upper ? CSpareKeys::Character{lower, upper} : CSpareKeys::Character{sym, sym};
    }

    // The server tells every client of each keymap change: those it told us are not read.
    void DropEvents() {
        while (xcb_generic_event_t* pEvent = xcb_poll_for_event(m_pConn))
            std::free(pEvent);
    }

    void Release() {
        xkb_state_unref(m_pState);
        xkb_keymap_unref(m_pKeymap);
        m_pState = nullptr;
        m_pKeymap = nullptr;
    }

    // Takes up the keymap, the active layout, the locked modifiers and the modifier keys in force now.
    bool Refresh() {
        Release();
        m_pKeymap =
            xkb_x11_keymap_new_from_device(m_pContext, m_pConn, m_nDevice, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!m_pKeymap)
            return false;
        m_pState = xkb_x11_state_new_from_device(m_pKeymap, m_pConn, m_nDevice);
        if (!m_pState)
            return false;
        m_layout = xkb_state_serialize_layout(m_pState, XKB_STATE_LAYOUT_EFFECTIVE);
        m_lockedMods = xkb_state_serialize_mods(m_pState, XKB_STATE_MODS_LOCKED);
        m_modifierKeys.fill(0);
        auto* pReply = xcb_get_modifier_mapping_reply(m_pConn, xcb_get_modifier_mapping(m_pConn), nullptr);
        if (!pReply)
            return false;
        const xcb_keycode_t* pKeycodes = xcb_get_modifier_mapping_keycodes(pReply);
        for (int mod = 0; mod < kRealModifiers; ++mod) {
            for (int i = 0; i < pReply->keycodes_per_modifier && !m_modifierKeys[mod]; ++i)
                m_modifierKeys[mod] = pKeycodes[mod * pReply->keycodes_per_modifier + i];
        }
        std::free(pReply);
        return true;
    }

    // The key and the modifiers to hold for a keysym under the active layout, fewest modifiers first.
    bool Find(xkb_keysym_t sym, xkb_keycode_t& keycode, xkb_mod_mask_t& mods) {
        if (!m_pKeymap)
            return false;
        xkb_state* pScratch = xkb_state_new(m_pKeymap);
        bool bFound = false;
        int nBest = kRealModifiers + 1;
        for (xkb_keycode_t kc = m_minKeycode; kc <= m_maxKeycode && nBest > 0; ++kc) {
            // A lent key's symbols in this keymap may have changed since: those are looked up apart.
            if (xkb_keymap_num_layouts_for_key(m_pKeymap, kc) == 0 || m_spareKeys.IsLent(kc))
                continue;
            const xkb_level_index_t nLevels = xkb_keymap_num_levels_for_key(m_pKeymap, kc, m_layout);
            for (xkb_level_index_t level = 0; level < nLevels; ++level) {
                const xkb_keysym_t* pSyms = nullptr;
                const int nSyms = xkb_keymap_key_get_syms_by_level(m_pKeymap, kc, m_layout, level, &pSyms);
                if (nSyms != 1 || pSyms[0] != sym)
                    continue;
                for (xkb_mod_mask_t press : PressCandidates(kc, level)) {
                    // The modifiers to hold, with the locked ones (Caps Lock) as they are, must give the
                    // keysym itself, after the case change that Caps Lock may make.
                    xkb_state_update_mask(pScratch, press, 0, m_lockedMods, 0, 0, m_layout);
                    if (xkb_state_key_get_one_sym(pScratch, kc) != sym)
                        continue;
                    if (!HaveModifierKeys(press) || std::popcount(press) >= nBest)
                        continue;
                    nBest = std::popcount(press);
                    keycode = kc;
                    mods = press;
                    bFound = true;
                }
            }
        }
        xkb_state_unref(pScratch);
        return bFound;
    }

    // Modifier masks worth trying for a level: those the keymap names for it, less what is locked, and
    // every combination of Shift, Control, Alt and AltGr, which a locked modifier may call for instead
    // (Shift gives a lowercase letter while Caps Lock is on).
    std::vector<xkb_mod_mask_t> PressCandidates(xkb_keycode_t kc, xkb_level_index_t level) const {
        constexpr xkb_mod_mask_t kShift = 1u << 0, kControl = 1u << 2, kMod1 = 1u << 3, kMod5 = 1u << 7;
        constexpr xkb_mod_mask_t kReal = (1u << kRealModifiers) - 1;
        std::vector<xkb_mod_mask_t> candidates;
        xkb_mod_mask_t masks[16];
        const size_t nMasks = xkb_keymap_key_get_mods_for_level(m_pKeymap, kc, m_layout, level, masks, 16);
        for (size_t i = 0; i < nMasks; ++i)
            candidates.push_back(masks[i] & ~m_lockedMods & kReal);
        for (xkb_mod_mask_t bits = 0; bits < 16; ++bits) {
            candidates.push_back(((bits & 1) ? kShift : 0) | ((bits & 2) ? kControl : 0) |
                                 ((bits & 4) ? kMod1 : 0) | ((bits & 8) ? kMod5 : 0));
        }
        return candidates;
    }

    bool HaveModifierKeys(xkb_mod_mask_t mods) const {
        for (int mod = 0; mod < kRealModifiers; ++mod) {
            if ((mods & (1u << mod)) && !m_modifierKeys[mod])
                return false;
        }
        return true;
    }

    bool TypeKeysym(xkb_keysym_t sym) {
        const CSpareKeys::Character character = SpareCharacter(sym);
        xcb_keycode_t spareKey = m_spareKeys.KeyFor(character.sym);
        xkb_keycode_t keycode = 0;
        xkb_mod_mask_t mods = 0;
        if (!spareKey && Find(sym, keycode, mods))
            return Press(static_cast<xcb_keycode_t>(keycode), mods);
        // A character not bound at the record's start (more of them than spare keys) is bound now.
        if (!spareKey && (!m_pKeymap || !(spareKey = m_spareKeys.BindOne(character))))
            return false;
        const bool bCased = character.sym != character.shiftedSym;
        const bool bCapsLock = (m_lockedMods & kLockMask) != 0;
        const bool bShift = bCased && ((sym == character.shiftedSym) != bCapsLock);
        const bool bPressed = Press(spareKey, bShift && m_modifierKeys[0] ? kShiftMask : 0);
        m_spareKeys.Pressed(spareKey);  // the server has taken the press: the hold starts now
        return bPressed;
    }

    // Modifiers down, key down, key up, modifiers up, and a round trip so that the server has taken
    // all of it before the caller's pause.
    bool Press(xcb_keycode_t keycode, xkb_mod_mask_t mods) {
        for (int mod = 0; mod < kRealModifiers; ++mod) {
            if (mods & (1u << mod))
                Fake(XCB_KEY_PRESS, m_modifierKeys[mod]);
        }
        Fake(XCB_KEY_PRESS, keycode);
        Fake(XCB_KEY_RELEASE, keycode);
        for (int mod = 0; mod < kRealModifiers; ++mod) {
            if (mods & (1u << mod))
                Fake(XCB_KEY_RELEASE, m_modifierKeys[mod]);
        }
        return Sync();
    }

    void Fake(uint8_t type, xcb_keycode_t keycode) {
        xcb_test_fake_input(m_pConn, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    bool Sync() {
        auto* pReply = xcb_get_input_focus_reply(m_pConn, xcb_get_input_focus(m_pConn), nullptr);
        std::free(pReply);
        return pReply && !xcb_connection_has_error(m_pConn);
    }

    xcb_connection_t* m_pConn;
    xkb_context* m_pContext;
    int32_t m_nDevice;
    xkb_keycode_t m_minKeycode;
    xkb_keycode_t m_maxKeycode;
    xkb_keymap* m_pKeymap = nullptr;
    xkb_state* m_pState = nullptr;
    xkb_layout_index_t m_layout = 0;
    xkb_mod_mask_t m_lockedMods = 0;
    std::array<xcb_keycode_t, kRealModifiers> m_modifierKeys{};
    CSpareKeys m_spareKeys;
};

}  // namespace

std::unique_ptr<CKeyboard> OpenX11Keyboard() {
    xcb_connection_t* pConn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(pConn)) {
        xcb_disconnect(pConn);
        return nullptr;
    }
    const xcb_query_extension_reply_t* pTest = xcb_get_extension_data(pConn, &xcb_test_id);
    if (!pTest || !pTest->present ||
        !xkb_x11_setup_xkb_extension(pConn, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
                                     nullptr)) {
        xcb_disconnect(pConn);
        return nullptr;
    }
    const int32_t nDevice = xkb_x11_get_core_keyboard_device_id(pConn);
    xkb_context* pContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (nDevice < 0 || !pContext) {
        xkb_context_unref(pContext);
        xcb_disconnect(pConn);
        return nullptr;
    }
    return std::make_unique<CX11Keyboard>(pConn, pContext, nDevice);
}
