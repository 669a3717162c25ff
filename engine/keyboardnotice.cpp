/*
 * Picks the notice for a keyboard's route or for the failure to open one, and builds the texts
 * about characters left out while typing. KeyboardNoticeId returns a resource number and leaves
 * loading the string to its caller, while the text functions take strings already loaded and fill
 * in their %1. Both of these go through CharacterName and Replace, so a character looks the same
 * in a notice for one as in a list.
 */
#include "engine/keyboardnotice.h"

#include <cstdio>

#include "engine/codepage.h"
#include "resources/resourceids.h"

namespace {

std::string Utf8(char32_t cp) {
    std::string str;
    if (cp < 0x80) {
        str += static_cast<char>(cp);
    } else if (cp < 0x800) {
        str += static_cast<char>(0xc0 | cp >> 6);
        str += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        str += static_cast<char>(0xe0 | cp >> 12);
        str += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
        str += static_cast<char>(0x80 | (cp & 0x3f));
    }
    return str;
}

}  // namespace

// With a keyboard given, failure is ignored. Neither switch has a default; a value outside the
// listed ones falls through to the return after it.
unsigned KeyboardNoticeId(const CKeyboard* pKeyboard, CKeyboard::Failure failure) {
    if (pKeyboard) {
        switch (pKeyboard->GetRoute()) {
            case CKeyboard::kX11Test:
            case CKeyboard::kSendInput:
                return 0;
            case CKeyboard::kVirtualKeyboard:
                return IDS_KEYS_VIRTUAL_KEYBOARD;
            case CKeyboard::kKdeFakeInput:
                return IDS_KEYS_KDE_FAKE_INPUT;
            case CKeyboard::kRemoteDesktopPortal:
                return IDS_KEYS_PORTAL;
        }
        return 0;
    }
    switch (failure) {
        case CKeyboard::kNoFailure:
        case CKeyboard::kNoX11Keyboard:
            return IDS_NO_KEYBOARD;
        case CKeyboard::kNoWaylandDisplay:
            return IDS_KEYS_NO_WAYLAND_DISPLAY;
        case CKeyboard::kNoWaylandRoute:
            return IDS_KEYS_NO_ROUTE;
        case CKeyboard::kNoKeymap:
            return IDS_KEYS_NO_KEYMAP;
        case CKeyboard::kPortalRefused:
            return IDS_KEYS_PORTAL_REFUSED;
        case CKeyboard::kPortalFailed:
            return IDS_KEYS_PORTAL_FAILED;
    }
    return IDS_NO_KEYBOARD;
}

namespace {

// A control character is named, never put into the text itself.
std::string CharacterName(char32_t cp) {
    char szCode[16];
    std::snprintf(szCode, sizeof szCode, "U+%04X", static_cast<unsigned>(cp));
    return "\u00ab" + (IsControlCharacter(cp) ? std::string(ControlCharacterName(cp)) : Utf8(cp)) +
           "\u00bb (" + szCode + ")";
}

std::string Replace(std::string strFormat, const std::string& strValue) {
    // The first %1 alone is replaced; a format without one comes back unchanged.
    const size_t nPos = strFormat.find("%1");
    if (nPos != std::string::npos)
        strFormat.replace(nPos, 2, strValue);
    return strFormat;
}

}  // namespace

std::string SkippedCharacterText(const std::string& strFormat, char32_t cp) {
    return Replace(strFormat, CharacterName(cp));
}

// An empty strSkipped gives an empty text. With seven characters, the first five are named,
// separated by commas, and strMore gets the number 2; with exactly five, strMore is not used.
std::string SkippedCharactersText(const std::string& strOne, const std::string& strSeveral,
                                  const std::string& strMore, const std::u32string& strSkipped) {
    if (strSkipped.size() <= 1)
        return strSkipped.empty() ? std::string() : SkippedCharacterText(strOne, strSkipped[0]);
    std::string strNames;
    for (size_t i = 0; i < strSkipped.size() && i < kNamedSkipped; ++i)
        strNames += (i ? ", " : "") + CharacterName(strSkipped[i]);
    if (strSkipped.size() > kNamedSkipped)
        strNames += " " + Replace(strMore, std::to_string(strSkipped.size() - kNamedSkipped));
    return Replace(strSeveral, strNames);
}
