// Which key and modifiers type a character, over real keymaps compiled by xkbcommon. Like the keymaps
// of KDE and GNOME, they carry `$` and `€` also on keys 442 and 443, unmodified, beside their usual
// places; an X11 client of XWayland cannot receive a keycode above 255.

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/keymapkeys.h"

namespace {

// A desktop's keymap for one layout, with a key above 255 of its own that only it carries (U+2603).
std::string KeymapText(const std::string& strLayout) {
    return "xkb_keymap {\n"
           "  xkb_keycodes { include \"evdev+aliases(qwertz)\" <I442> = 442; <I443> = 443; <I444> = 444; };\n"
           "  xkb_types { include \"complete\" };\n"
           "  xkb_compat { include \"complete\" };\n"
           "  xkb_symbols {\n"
           "    include \"pc+" +
           strLayout +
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

KeymapPtr Compile(const std::string& strLayout) {
    xkb_context* pContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* pKeymap =
        pContext ? xkb_keymap_new_from_string(pContext, KeymapText(strLayout).c_str(),
                                              XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                 : nullptr;
    xkb_context_unref(pContext);
    return KeymapPtr(pKeymap);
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
        char szTrace[32];
        std::snprintf(szTrace, sizeof szTrace, "%s U+%04X", c.pszLayout, static_cast<unsigned>(c.cp));
        SCOPED_TRACE(szTrace);
        const KeymapPtr pKeymap = Compile(c.pszLayout);
        ASSERT_TRUE(pKeymap);
        const xkb_keycode_t expected = Keycode(pKeymap.get(), c.pszKey);
        ASSERT_NE(expected, XKB_KEYCODE_INVALID);
        const CKeymapKeys keys(pKeymap.get());
        xkb_keycode_t keycode = 0;
        xkb_mod_mask_t mods = 0;
        ASSERT_TRUE(keys.Find(xkb_utf32_to_keysym(c.cp), keycode, mods));
        EXPECT_EQ(keycode, expected);
        EXPECT_EQ(mods, Mods(pKeymap.get(), c.mods));
        for (int mod = 0; mod < CKeymapKeys::kRealModifiers; ++mod) {
            if (mods & (1u << mod)) {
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
    const CKeymapKeys keys(pKeymap.get());
    xkb_keycode_t keycode = 0;
    xkb_mod_mask_t mods = 0;
    EXPECT_FALSE(keys.Find(xkb_utf32_to_keysym(U'\u0416'), keycode, mods));  // Cyrillic Zhe
}

}  // namespace
