#pragma once
// What the user is told about keystrokes: at Connect, the route a Wayland desktop gives them or why
// none works; while typing, a character the route could not type.

#include <string>

#include "platform/keyboard.h"

// The string to show at Connect for the keyboard Open() gave (null: it failed with failure); 0 when
// there is nothing to say (XTEST on X11, the usual case).
unsigned KeyboardNoticeId(const CKeyboard* pKeyboard, CKeyboard::Failure failure);
// strFormat (IDS_KEYS_SKIPPED, IDS_KEYS_CONTROL_SKIPPED) with its %1 replaced by the character and its
// code, as in "«é» (U+00E9)"; a control character by its name, as in "«ESC» (U+001B)".
std::string SkippedCharacterText(const std::string& strFormat, char32_t cp);
// The notice for the characters the layout lacked in one connection, in the order they were left out:
// strOne (IDS_KEYS_SKIPPED) for one, else strSeveral (IDS_KEYS_SKIPPED_SEVERAL) with the first
// kNamedSkipped of them named, and strMore (IDS_KEYS_SKIPPED_MORE, "and %1 more") for the rest.
inline constexpr size_t kNamedSkipped = 5;
std::string SkippedCharactersText(const std::string& strOne, const std::string& strSeveral,
                                  const std::string& strMore, const std::u32string& strSkipped);
