#pragma once
// Records are bytes. Where they become characters (the display, the keystrokes) they are read as
// Windows-1252: Latin-1, with its own characters at 0x80 to 0x9F; the five bytes it leaves
// undefined become U+FFFD, which is shown but never typed.

#include <string>
#include <string_view>

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// The C0 controls and DEL. Inside a record such a character is logged and shown as a symbol, but never
// typed: as a key it could act in the program that has the focus (Ctrl-C, Escape, a line feed).
constexpr bool IsControlCharacter(char32_t cp) {
    return cp < 0x20 || cp == 0x7F;
}
// The short name of a control character ("CR", "LF", "ESC", "DEL"); empty for any other character.
const char* ControlCharacterName(char32_t cp);

char32_t Cp1252ToUnicode(unsigned char c);
std::string Cp1252ToUtf8(std::string_view str);
// The same characters in UTF-16, as Win32 windows take them.
std::u16string Cp1252ToUtf16(std::string_view str);
