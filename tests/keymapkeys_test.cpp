// Which keys and modifiers type a character, over real keymaps compiled by xkbcommon and the compose
// table of a UTF-8 locale. Like the keymaps of KDE and GNOME, they carry `$` and `€` also on keys 442
// and 443, unmodified, beside their usual places; an X11 client of XWayland cannot receive a keycode
// above 255. What the keys type is read back the way a toolkit does: the keymap's state with the
// layout and the locks in force, and the compose table for dead keys.

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/activelayout.h"
#include "platform/linux/keymapkeys.h"

namespace {

// A desktop's keymap for its layouts ("us", "us,de"), with a key above 255 of its own that only it
// carries (U+2603).
std::string KeymapText(const std::string& strLayouts) {
    std::string strSymbols = "pc";
    size_t nGroup = 1;
    for (size_t nStart = 0; nStart <= strLayouts.size(); ++nGroup) {
        size_t nEnd = strLayouts.find(',', nStart);
        if (nEnd == std::string::npos)
            nEnd = strLayouts.size();
        strSymbols += "+" + strLayouts.substr(nStart, nEnd - nStart) +
                      (nGroup > 1 ? ":" + std::to_string(nGroup) : std::string());
        nStart = nEnd + 1;
    }
    return "xkb_keymap {\n"
           "  xkb_keycodes { include \"evdev+aliases(qwertz)\" <I442> = 442; <I443> = 443; <I444> = 444; };\n"
           "  xkb_types { include \"complete\" };\n"
           "  xkb_compat { include \"complete\" };\n"
           "  xkb_symbols {\n"
           "    include \"" +
           strSymbols +
           "+inet(evdev)\"\n"
           "    key <I442> { [ dollar ] };\n"
           "    key <I443> { [ EuroSign ] };\n"
           "    key <I444> { [ U2603 ] };\n"
           "  };\n"
           "};\n";
}

struct KeymapDeleter {
    void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
};
using KeymapPtr = std::unique_ptr<xkb_keymap, KeymapDeleter>;

KeymapPtr Compile(const std::string& strLayouts) {
    xkb_context* pContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* pKeymap =
        pContext ? xkb_keymap_new_from_string(pContext, KeymapText(strLayouts).c_str(),
                                              XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                 : nullptr;
    xkb_context_unref(pContext);
    return KeymapPtr(pKeymap);
}

struct ComposeDeleter {
    void operator()(xkb_compose_table* p) const { xkb_compose_table_unref(p); }
};
using ComposePtr = std::unique_ptr<xkb_compose_table, ComposeDeleter>;

ComposePtr UserCompose() {
    xkb_context* pContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_compose_table* pTable =
        pContext ? xkb_compose_table_new_from_locale(pContext, "de_DE.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS)
                 : nullptr;
    xkb_context_unref(pContext);
    return ComposePtr(pTable);
}

xkb_keycode_t Keycode(xkb_keymap* pKeymap, const char* pszName) {
    return xkb_keymap_key_by_name(pKeymap, pszName);
}

xkb_mod_mask_t Mods(xkb_keymap* pKeymap, const std::vector<const char*>& names) {
    xkb_mod_mask_t mask = 0;
    for (const char* pszName : names)
        mask |= 1u << xkb_keymap_mod_get_index(pKeymap, pszName);
    return mask;
}

// What a focused program reads from the strokes: each key under its held modifiers, the locked ones
// and the layout, through the compose table.
std::string Typed(xkb_keymap* pKeymap, xkb_compose_table* pCompose,
                  const std::vector<CKeymapKeys::Stroke>& strokes, xkb_layout_index_t nLayout,
                  xkb_mod_mask_t locked) {
    xkb_state* pState = xkb_state_new(pKeymap);
    xkb_compose_state* pComposing = xkb_compose_state_new(pCompose, XKB_COMPOSE_STATE_NO_FLAGS);
    std::string strText;
    char szText[16];
    for (const CKeymapKeys::Stroke& stroke : strokes) {
        xkb_state_update_mask(pState, stroke.mods, 0, locked, 0, 0, nLayout);
        const xkb_keysym_t sym = xkb_state_key_get_one_sym(pState, stroke.keycode);
        xkb_compose_state_feed(pComposing, sym);
        switch (xkb_compose_state_get_status(pComposing)) {
            case XKB_COMPOSE_COMPOSED:
                xkb_compose_state_get_utf8(pComposing, szText, sizeof szText);
                strText += szText;
                xkb_compose_state_reset(pComposing);
                break;
            case XKB_COMPOSE_NOTHING:
                xkb_state_key_get_utf8(pState, stroke.keycode, szText, sizeof szText);
                strText += szText;
                break;
            default:
                break;
        }
    }
    xkb_compose_state_unref(pComposing);
    xkb_state_unref(pState);
    return strText;
}

std::string Utf8(char32_t cp) {
    char szText[8] = {};
    xkb_keysym_to_utf8(xkb_utf32_to_keysym(cp), szText, sizeof szText);
    return szText;
}

std::string Trace(const char* pszLayout, char32_t cp) {
    char szTrace[48];
    std::snprintf(szTrace, sizeof szTrace, "%s U+%04X", pszLayout, static_cast<unsigned>(cp));
    return szTrace;
}

struct KeyCase {
    const char* pszLayout;
    char32_t cp;
    const char* pszKey;             // the key's name in the keymap
    std::vector<const char*> mods;  // the real modifiers held
};

TEST(KeymapKeys, ACharacterGoesToAKeyX11CanReceiveWheneverOneCarriesIt) {
    // clang-format off
    const KeyCase cases[] = {
        {"us", U'$', "AE04", {"Shift"}},  // not the unmodified key 442
        {"us", U'a', "AC01", {}},
        {"us", U'A', "AC01", {"Shift"}},
        {"us", U'@', "AE02", {"Shift"}},
        {"de", U'€', "AD03", {"Mod5"}},   // AltGr+E, not the unmodified key 443
        {"de", U'$', "AE04", {"Shift"}},
        {"de", U'@', "AD01", {"Mod5"}},
        {"de", U'a', "AC01", {}},
        {"de", U'A', "AC01", {"Shift"}},
        {"us", U'€', "I443", {}},         // us has no other key for it
        {"de", U'\u2603', "I444", {}},    // nor any layout for this one
    };
    // clang-format on
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(Trace(c.pszLayout, c.cp));
        const KeymapPtr pKeymap = Compile(c.pszLayout);
        ASSERT_TRUE(pKeymap);
        const xkb_keycode_t expected = Keycode(pKeymap.get(), c.pszKey);
        ASSERT_NE(expected, XKB_KEYCODE_INVALID);
        const CKeymapKeys keys(pKeymap.get());
        const std::vector<CKeymapKeys::Stroke> strokes = keys.Find(c.cp, 0);
        ASSERT_EQ(strokes.size(), 1u);
        EXPECT_EQ(strokes[0].keycode, expected);
        EXPECT_EQ(strokes[0].mods, Mods(pKeymap.get(), c.mods));
        for (int mod = 0; mod < CKeymapKeys::kRealModifiers; ++mod) {
            if (strokes[0].mods & (1u << mod)) {
                const xkb_keycode_t modifierKey = keys.ModifierKey(mod);
                EXPECT_NE(modifierKey, 0u) << "no key sets modifier " << mod;
                EXPECT_LE(modifierKey, CKeymapKeys::kMaxX11Keycode);
            }
        }
    }
}

TEST(KeymapKeys, ACharacterNoKeyCarriesIsNotFound) {
    const KeymapPtr pKeymap = Compile("de");
    ASSERT_TRUE(pKeymap);
    const ComposePtr pCompose = UserCompose();
    ASSERT_TRUE(pCompose);
    const CKeymapKeys keys(pKeymap.get(), pCompose.get());
    EXPECT_TRUE(keys.Find(U'\u0416', 0).empty());  // Cyrillic Zhe
    EXPECT_TRUE(keys.Find(U'\u263a', 0).empty());  // nor dead key composes it
}

// The accents on dead keys, typed as the dead key and the key that composes the accent alone; a
// letter no key carries, through its accent's dead key and the base letter.
TEST(KeymapKeys, ACharacterOnADeadKeyIsTypedThroughIt) {
    const struct {
        const char* pszLayout;
        char32_t cp;
        const char* pszDeadKey;  // the dead key's name in the keymap
    } cases[] = {
        {"de", U'^', "TLDE"},       {"de", U'`', "AE12"},       {"de", U'\u00b4', "AE12"},
        {"de", U'\u00a8', nullptr}, {"de", U'\u00b8', nullptr}, {"fr", U'\u00fc', "AD11"},
        {"fr", U'\u00b4', nullptr}, {"fr", U'\u00a8', "AD11"},  {"fr", U'\u00af', nullptr},
        {"fr", U'\u00ea', "AD11"},
    };
    const ComposePtr pCompose = UserCompose();
    ASSERT_TRUE(pCompose);
    for (const auto& c : cases) {
        SCOPED_TRACE(Trace(c.pszLayout, c.cp));
        const KeymapPtr pKeymap = Compile(c.pszLayout);
        ASSERT_TRUE(pKeymap);
        ASSERT_TRUE(CKeymapKeys(pKeymap.get()).Find(c.cp, 0).empty()) << "on no key of its own";
        const CKeymapKeys keys(pKeymap.get(), pCompose.get());
        const std::vector<CKeymapKeys::Stroke> strokes = keys.Find(c.cp, 0);
        ASSERT_EQ(strokes.size(), 2u);
        if (c.pszDeadKey)
            EXPECT_EQ(strokes[0].keycode, Keycode(pKeymap.get(), c.pszDeadKey));
        EXPECT_EQ(Typed(pKeymap.get(), pCompose.get(), strokes, 0, 0), Utf8(c.cp));
    }
}

// A keymap of two layouts: the keys of the one in use, which the compositor reads them with.
TEST(KeymapKeys, TheKeysAreThoseOfTheLayoutInUse) {
    const KeymapPtr pKeymap = Compile("us,de");
    ASSERT_TRUE(pKeymap);
    const ComposePtr pCompose = UserCompose();
    const CKeymapKeys keys(pKeymap.get(), pCompose.get());
    const std::u32string strRecord = U"abcXYZ019 +-.,;:@\\{}[]~|$^";
    for (xkb_layout_index_t nLayout : {0u, 1u}) {
        for (char32_t cp : strRecord) {
            SCOPED_TRACE(Trace(nLayout ? "de" : "us", cp));
            EXPECT_EQ(Typed(pKeymap.get(), pCompose.get(), keys.Find(cp, nLayout), nLayout, 0), Utf8(cp));
        }
    }
    EXPECT_EQ(keys.Find(U'y', 0).at(0).keycode, Keycode(pKeymap.get(), "AD06"));
    EXPECT_EQ(keys.Find(U'y', 1).at(0).keycode, Keycode(pKeymap.get(), "AB01"));
    EXPECT_EQ(keys.Find(U'\u00df', 1).size(), 1u);  // ß: de has it
    EXPECT_TRUE(keys.Find(U'\u00df', 0).empty());
}

// With Caps Lock on, a letter is typed in its own case all the same.
TEST(KeymapKeys, CapsLockLockedIsTakenIntoAccount) {
    const ComposePtr pCompose = UserCompose();
    for (const char* pszLayout : {"us", "de"}) {
        const KeymapPtr pKeymap = Compile(pszLayout);
        ASSERT_TRUE(pKeymap);
        const xkb_mod_mask_t lock = Mods(pKeymap.get(), {"Lock"});
        const CKeymapKeys keys(pKeymap.get(), pCompose.get());
        for (char32_t cp : std::u32string(U"aAzZ1!\u00e4\u00c4@")) {
            SCOPED_TRACE(Trace(pszLayout, cp));
            const std::vector<CKeymapKeys::Stroke> strokes = keys.Find(cp, 0, lock);
            if (strokes.empty() && std::string(pszLayout) == "us" && cp > 0x7f)
                continue;  // not on us
            EXPECT_EQ(Typed(pKeymap.get(), pCompose.get(), strokes, 0, lock), Utf8(cp));
            EXPECT_FALSE(!strokes.empty() && (strokes[0].mods & lock)) << "Caps Lock is never pressed";
        }
    }
}

TEST(ActiveLayout, GnomesActiveInputSourceGivesTheKeymapsLayout) {
    const InputSource us = {"xkb", "us"}, de = {"xkb", "de"}, fr = {"xkb", "fr+oss"}, cz = {"xkb", "cz"},
                      ru = {"xkb", "ru"}, anthy = {"ibus", "anthy"};
    const struct {
        std::vector<InputSource> sources, mru;
        unsigned nCurrent;
        bool bKnown;
        xkb_layout_index_t nIndex;
    } cases[] = {
        {{us, de}, {de, us}, 0, true, 1},  // the most recently used one is in use
        {{us, de}, {us, de}, 1, true, 0},
        {{us, de}, {}, 1, true, 1},                 // no history yet: "current"
        {{us, de}, {{"xkb", "gone"}}, 0, true, 0},  // a history of sources no longer set
        {{us, de, us}, {us}, 0, true, 0},           // a layout repeated is in the keymap once
        {{de, us, de, fr}, {fr}, 0, true, 2},
        {{us, de, fr, cz, ru}, {cz}, 0, true, 0},  // three to a keymap: the second holds cz and ru
        {{us, de, fr, cz, ru}, {ru}, 0, true, 1},
        {{us, anthy, de}, {de}, 0, false, 0},  // an input method's layout is the engine's
        {{us, anthy}, {us}, 0, true, 0},
        {{}, {}, 0, false, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        xkb_layout_index_t nIndex = 99;
        EXPECT_EQ(GnomeLayoutIndex(cases[i].sources, cases[i].mru, cases[i].nCurrent, nIndex),
                  cases[i].bKnown);
        if (cases[i].bKnown)
            EXPECT_EQ(nIndex, cases[i].nIndex);
    }
}

}  // namespace
