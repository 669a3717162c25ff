/*
 * Picks German for any German Windows display language, otherwise English.
 */
#include "resources/winapi_win32.h"

#include "platform/uilanguage.h"

Language CurrentUiLanguage() {
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_GERMAN ? Language::German : Language::English;
}
