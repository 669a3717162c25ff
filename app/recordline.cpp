/*
 * Turns the Windows-1252 bytes of a record into one line of UTF-16, one unit per byte, and names
 * the symbols found in such a line. RecordLine and SymbolName share the offset kFirstPicture, so
 * the order of kControlNames must follow the byte values.
 */
#include "app/recordline.h"

#include "engine/codepage.h"

namespace {

// The names of C0's characters, as the pictures of Unicode show them.
constexpr const char* kControlNames[0x20] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT", "LF",  "VT",  "FF", "CR", "SO", "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US",
};
constexpr char16_t kFirstPicture = u'\u2400';
constexpr char16_t kDeletePicture = u'\u2421';

}  // namespace

std::u16string RecordLine(std::string_view strRecord) {
    // Noted before the view is shortened, since its size no longer tells afterwards.
    const bool bCut = strRecord.size() > kMaxLineCharacters;
    if (bCut)
        strRecord = strRecord.substr(0, kMaxLineCharacters);
    std::u16string strLine;
    strLine.reserve(strRecord.size() + (bCut ? 1 : 0));
    for (const char c : strRecord) {
        const char32_t cp = Cp1252ToUnicode(static_cast<unsigned char>(c));
        if (cp < 0x20)
            strLine += static_cast<char16_t>(kFirstPicture + cp);
        else if (cp == 0x7F)
            strLine += kDeletePicture;
        else
            strLine += static_cast<char16_t>(cp);
    }
    if (bCut)
        strLine += kCutMark;
    return strLine;
}

// Null means an ordinary character; U+240D gives index 13, "CR".
const char* SymbolName(char16_t c) {
    if (c >= kFirstPicture && c < kFirstPicture + 0x20)
        return kControlNames[c - kFirstPicture];
    if (c == kDeletePicture)
        return "DEL";
    if (c == kCutMark)
        return "...";
    return nullptr;
}
