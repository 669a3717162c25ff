/*
 * Converts Windows-1252 bytes to Unicode one at a time and names control characters. Both string
 * conversions send each byte through Cp1252ToUnicode, so UTF-8 and UTF-16 text agree on every
 * character; they differ only in how the code point is stored.
 */
#include "engine/codepage.h"

namespace {

constexpr char32_t kHighControls[32] = {
    U'\u20AC', U'\uFFFD', U'\u201A', U'\u0192', U'\u201E', U'\u2026', U'\u2020', U'\u2021',
    U'\u02C6', U'\u2030', U'\u0160', U'\u2039', U'\u0152', U'\uFFFD', U'\u017D', U'\uFFFD',
    U'\uFFFD', U'\u2018', U'\u2019', U'\u201C', U'\u201D', U'\u2022', U'\u2013', U'\u2014',
    U'\u02DC', U'\u2122', U'\u0161', U'\u203A', U'\u0153', U'\uFFFD', U'\u017E', U'\u0178',
};

constexpr const char* kControlNames[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT", "LF",  "VT",  "FF", "CR", "SO", "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US",
};

// Three bytes are enough, since no code point from Cp1252ToUnicode exceeds U+FFFD. U+00E9 becomes
// C3 A9 and U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& strOut, char32_t cp) {
    if (cp < 0x80) {
        strOut += static_cast<char>(cp);
    } else if (cp < 0x800) {
        strOut += static_cast<char>(0xC0 | (cp >> 6));
        strOut += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        strOut += static_cast<char>(0xE0 | (cp >> 12));
        strOut += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        strOut += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

char32_t Cp1252ToUnicode(unsigned char c) {
    return (c >= 0x80 && c <= 0x9F) ? kHighControls[c - 0x80] : char32_t{c};
}

const char* ControlCharacterName(char32_t cp) {
    if (cp < 0x20)
        return kControlNames[cp];
    return cp == 0x7F ? "DEL" : "";
}

std::string Cp1252ToUtf8(std::string_view str) {
    std::string strOut;
    strOut.reserve(str.size());
    for (char c : str)
        AppendUtf8(strOut, Cp1252ToUnicode(static_cast<unsigned char>(c)));
    return strOut;
}

std::u16string Cp1252ToUtf16(std::string_view str) {
    std::u16string strOut;
    strOut.reserve(str.size());
    // Each byte gives exactly one UTF-16 unit, never a surrogate pair, so the reserved size is
    // exact.
    for (char c : str)
        strOut += static_cast<char16_t>(Cp1252ToUnicode(static_cast<unsigned char>(c)));
    return strOut;
}
