#pragma once
// Records are bytes. Where they become characters (the display, the keystrokes) they are read as
// Windows-1252: Latin-1, with its own characters at 0x80 to 0x9F; the five bytes it leaves
// undefined become U+FFFD, which is shown but never typed.

#include <string>
#include <string_view>

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

char32_t Cp1252ToUnicode(unsigned char c);
std::string Cp1252ToUtf8(std::string_view str);
// The same characters in UTF-16, as Win32 windows take them.
std::u16string Cp1252ToUtf16(std::string_view str);
