/*
 * Turns a record's bytes into the characters of its line, one for one, and gives the views the
 * name behind each symbol afterwards. Both directions rest on the same two picture constants, so a
 * change to the mapping in RecordLine needs its counterpart in SymbolName.
 */
#include "ui/recordline.h"

#include "engine/codepage.h"

namespace {

constexpr char16_t kFirstPicture = u'\u2400';
constexpr char16_t kDeletePicture = u'\u2421';

}  // namespace

std::u16string RecordLine(std::string_view strRecord) {
    const bool bCut = strRecord.size() > kMaxLineCharacters;
    if (bCut)
        strRecord = strRecord.substr(0, kMaxLineCharacters);
    std::u16string strLine;
    strLine.reserve(strRecord.size() + (bCut ? 1 : 0));
    for (const char c : strRecord) {
        const char32_t cp = Cp1252ToUnicode(static_cast<unsigned char>(c));
        // DEL is taken first, since the sum below would make it U+247F; ESC, 0x1B, becomes U+241B
        // there.
        if (cp == 0x7F)
            strLine += kDeletePicture;
        else if (IsControlCharacter(cp))
            strLine += static_cast<char16_t>(kFirstPicture + cp);
        else
            strLine += static_cast<char16_t>(cp);
    }
    if (bCut)
        strLine += kCutMark;
    return strLine;
}

const char* SymbolName(char16_t c) {
    if (c >= kFirstPicture && c < kFirstPicture + 0x20)
        return ControlCharacterName(c - kFirstPicture);
    if (c == kDeletePicture)
        return ControlCharacterName(0x7F);
    if (c == kCutMark)
        return "...";
    return nullptr;
}
