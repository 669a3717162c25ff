/*
 * Turns REGEDIT4 text into keys and values and back. ParseRegFile takes the joined lines from
 * LogicalLines one by one, collects comments until a key or value claims them, and hands each
 * value's text to ParseData, whose empty result marks the file damaged without stopping the parse.
 * RegKeyData and RegFileData keep their entries in file order in a vector, beside an index from
 * lower-case name to position, so Set and AddKey must change both together. FormatRegFile walks
 * the vectors, which keeps the order, and FormatData picks the notation that ParseData reads back
 * to the same type and bytes.
 */
#include "settings/regeditfile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

constexpr std::string_view kHeader = "REGEDIT4";

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads a quoted text at the front of strLine, with \\ and \" unescaped, and removes it.
std::optional<std::string> TakeQuoted(std::string_view& strLine) {
    // On failure strLine stays as it was; on success it starts just after the closing quote, so
    // the caller can check what follows.
    if (strLine.empty() || strLine.front() != '"')
        return std::nullopt;
    std::string strOut;
    for (size_t i = 1; i < strLine.size(); ++i) {
        const char c = strLine[i];
        if (c == '"') {
            strLine.remove_prefix(i + 1);
            return strOut;
        }
        if (c == '\\') {
            if (i + 1 >= strLine.size())
                return std::nullopt;
            const char next = strLine[++i];
            // Quote escapes only the backslash and the quote, so another escaped character makes
            // the text unreadable.
            if (next != '\\' && next != '"')
                return std::nullopt;
            strOut += next;
        } else {
            strOut += c;
        }
    }
    return std::nullopt;  // no closing quote: a cut line
}

// "0d,00,ff" (possibly empty) into bytes.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view strHex) {
    std::vector<uint8_t> bytes;
    // No digits at all is a valid value of zero bytes, as in "hex:".
    if (strHex.empty())
        return bytes;
    for (;;) {
        if (strHex.size() < 2)
            return std::nullopt;
        const int hi = HexDigit(strHex[0]), lo = HexDigit(strHex[1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
        strHex.remove_prefix(2);
        if (strHex.empty())
            return bytes;
        if (strHex.front() != ',')
            return std::nullopt;
        // After a comma two more digits must follow, so "0d," fails in the next round: a list cut
        // after a comma is not taken for a shorter value.
        strHex.remove_prefix(1);
    }
}

std::optional<RegValue> ParseData(std::string_view strData) {
    RegValue value;
    if (!strData.empty() && strData.front() == '"') {
        auto text = TakeQuoted(strData);
        // Anything left after the closing quote makes the whole value unreadable.
        if (!text || !strData.empty())
            return std::nullopt;
        value.dwType = kRegSz;
        value.data.assign(text->begin(), text->end());
        // The quoted form leaves out the terminating zero; it is put back so that the bytes match
        // what IsPlainText and FormatData expect.
        value.data.push_back(0);
        return value;
    }
    if (strData.starts_with("dword:")) {
        strData.remove_prefix(6);
        // Exactly eight digits: fewer are what a cut file leaves, and would read as another number.
        if (strData.size() != 8)
            return std::nullopt;
        uint32_t dw = 0;
        for (char c : strData) {
            const int d = HexDigit(c);
            if (d < 0)
                return std::nullopt;
            // Each digit shifts the earlier ones up by four bits: 00002580 passes through 2, 0x25
            // and 0x258 to 0x2580, which is 9600.
            dw = dw * 16 + static_cast<uint32_t>(d);
        }
        value.dwType = kRegDWord;
        // The lowest byte goes first, whatever the machine's own byte order: 0x2580 is stored as
        // 80 25 00 00.
        for (int i = 0; i < 4; ++i)
            value.data.push_back(static_cast<uint8_t>(dw >> (8 * i)));
        return value;
    }
    if (strData.starts_with("hex:")) {
        strData.remove_prefix(4);
        value.dwType = kRegBinary;
    } else if (strData.starts_with("hex(")) {
        const size_t close = strData.find("):");
        // The type takes one to eight hex digits, from index 4 up to close, so that it fits in 32
        // bits. In "hex(1):0d,00" close is 5; at 4 there would be no digit, and beyond 12 more
        // than eight.
        if (close == std::string_view::npos || close == 4 || close > 12)
            return std::nullopt;
        uint32_t dwType = 0;
        for (char c : strData.substr(4, close - 4)) {
            const int d = HexDigit(c);
            if (d < 0)
                return std::nullopt;
            dwType = dwType * 16 + static_cast<uint32_t>(d);
        }
        value.dwType = dwType;
        strData.remove_prefix(close + 2);
    } else {
        return std::nullopt;
    }
    auto bytes = ParseHexBytes(strData);
    if (!bytes)
        return std::nullopt;
    value.data = std::move(*bytes);
    return value;
}

// LogicalLines sees lines before ParseRegFile trims them, so blanks before the ';' have to be
// skipped here.
bool IsCommentLine(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == ';';
}

// Joins lines continued with a trailing backslash (long hex data) and drops CRs of CR LF files.
std::vector<std::string> LogicalLines(std::string_view strText) {
    std::vector<std::string> lines;
    std::string strCurrent;
    bool bContinued = false;
    size_t pos = 0;
    // The comparison includes the end position, so a text ending in a line break gives one last
    // empty line, which ParseRegFile skips.
    while (pos <= strText.size()) {
        size_t end = strText.find('\n', pos);
        if (end == std::string_view::npos)
            end = strText.size();
        std::string_view line = strText.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A continued line is usually indented, and ParseHexBytes accepts no blanks: "=hex:0d,\"
        // followed by "  00" must become "=hex:0d,00".
        if (bContinued) {
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
                line.remove_prefix(1);
        }
        strCurrent += line;
        // Only hex data is continued: a cut text or a comment that happens to end in a backslash must
        // not swallow the line after it.
        bContinued = !strCurrent.empty() && strCurrent.back() == '\\' &&
                     strCurrent.find("=hex") != std::string::npos && !IsCommentLine(strCurrent);
        // The backslash is dropped even when no line follows; what was gathered is then still
        // delivered as the last line, and ParseData decides whether it is complete.
        if (bContinued) {
            strCurrent.pop_back();
            if (pos <= strText.size())
                continue;
        }
        lines.push_back(std::move(strCurrent));
        strCurrent.clear();
    }
    return lines;
}

// Only a text that survives the quoted form unchanged qualifies: its one zero is the last byte and
// the rest is printable ASCII. The bytes 0d 00 of type 1 do not, and are written as hex(1):0d,00.
bool IsPlainText(const RegValue& value) {
    if (value.dwType != kRegSz || value.data.empty() || value.data.back() != 0)
        return false;
    return std::all_of(value.data.begin(), value.data.end() - 1,
                       [](uint8_t b) { return b >= 0x20 && b <= 0x7e; });
}

std::string Quote(std::string_view str) {
    std::string strOut = "\"";
    for (char c : str) {
        if (c == '\\' || c == '"')
            strOut += '\\';
        strOut += c;
    }
    return strOut + '"';
}

std::string FormatData(const RegValue& value) {
    char buf[32];
    if (IsPlainText(value)) {
        return Quote(
            std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1));
    }
    std::string strOut;
    // A number value of any other length falls through to hex(4):, which keeps its bytes as they
    // are.
    if (value.dwType == kRegDWord && value.data.size() == 4) {
        // The top byte is made unsigned before the shift, since a byte of 0x80 or more moved up by
        // 24 bits would not fit in a signed int.
        const uint32_t dw = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                            (static_cast<uint32_t>(value.data[3]) << 24);
        std::snprintf(buf, sizeof buf, "dword:%08x", dw);
        return buf;
    }
    if (value.dwType == kRegBinary) {
        strOut = "hex:";
    } else {
        std::snprintf(buf, sizeof buf, "hex(%x):", value.dwType);
        strOut = buf;
    }
    for (size_t i = 0; i < value.data.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", value.data[i]);
        strOut += buf;
    }
    return strOut;
}

}  // namespace

bool RegNamesEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// This must fold case exactly as RegNamesEqual does. Bytes outside A to Z stay unchanged, so UTF-8
// names keep their other letters distinct by case.
std::string RegNameKey(std::string_view str) {
    std::string strKey(str);
    for (char& c : strKey)
        c = LowerAscii(c);
    return strKey;
}

// The pointer leads into the values vector, so a later Set that adds a value can invalidate it.
const RegValue* RegKeyData::Find(std::string_view strName) const {
    const auto it = index.find(RegNameKey(strName));
    return it == index.end() ? nullptr : &values[it->second].second;
}

const RegComments* RegKeyData::CommentsOf(std::string_view strName) const {
    const auto it = valueComments.find(RegNameKey(strName));
    return it == valueComments.end() ? nullptr : &it->second;
}

// Lines are added to those already there, so a value that occurs twice in a file keeps the
// comments of both places.
void RegKeyData::AddComments(std::string_view strName, const RegComments& lines) {
    if (lines.empty())
        return;
    RegComments& old = valueComments[RegNameKey(strName)];
    old.insert(old.end(), lines.begin(), lines.end());
}

void RegKeyData::Set(std::string_view strName, RegValue value) {
    // The position is taken before the value is appended, so it is the one the new value will get.
    // For a known name the last value wins, but place and first spelling stay: "Baud" then "BAUD"
    // leaves one entry named "Baud".
    const auto [it, bNew] = index.try_emplace(RegNameKey(strName), values.size());
    if (!bNew) {
        values[it->second].second = std::move(value);
        return;
    }
    values.emplace_back(std::string(strName), std::move(value));
}

const RegKeyData* RegFileData::FindKey(std::string_view strPath) const {
    const auto it = keyIndex.find(RegNameKey(strPath));
    return it == keyIndex.end() ? nullptr : &keys[it->second];
}

// The reference holds only until the next new key, which may move the whole vector.
RegKeyData& RegFileData::AddKey(std::string_view strPath) {
    const auto [it, bNew] = keyIndex.try_emplace(RegNameKey(strPath), keys.size());
    if (bNew)
        keys.push_back(RegKeyData{std::string(strPath), {}, {}, {}, {}});
    return keys[it->second];
}

RegFileData ParseRegFile(std::string_view strText) {
    RegFileData file;
    RegKeyData* pKey = nullptr;
    bool bHeaderSeen = false;
    RegComments pending;  // comment lines waiting for the key or value below them
    for (const std::string& strLine : LogicalLines(strText)) {
        std::string_view line = strLine;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty())
            continue;
        if (line.front() == ';') {
            pending.emplace_back(line);
            continue;
        }
        // Only the first line that is neither blank nor a comment is tested. If it is not the
        // header, it goes on to be read as a key or value, so that a file that lost its header
        // keeps its first entry.
        if (!bHeaderSeen) {
            bHeaderSeen = true;
            if (line == kHeader)
                continue;
            file.bDamaged = true;
        }
        if (line.front() == '[') {
            // Refuses an unclosed header, the empty "[]", and "[-", which in this format asks for
            // a key to be deleted.
            if (line.size() < 3 || line.back() != ']' || line[1] == '-') {
                file.bDamaged = true;
                pKey = nullptr;  // the values below belong to a key we cannot name
                continue;
            }
            // Replacing pKey at once matters, as adding a key may move the earlier ones. A path
            // that occurs again continues the existing key.
            pKey = &file.AddKey(line.substr(1, line.size() - 2));
            pKey->comments.insert(pKey->comments.end(), pending.begin(), pending.end());
            pending.clear();
            continue;
        }
        std::optional<std::string> name;
        // "@" stands for the key's unnamed value, held under the empty name; FormatRegFile turns
        // the empty name back into "@".
        if (line.front() == '@') {
            name = "";
            line.remove_prefix(1);
        } else {
            name = TakeQuoted(line);
        }
        std::optional<RegValue> value;
        if (name && !line.empty() && line.front() == '=')
            value = ParseData(line.substr(1));
        // Pending comments are not cleared for an unreadable line; they pass to the next key or
        // value that can be read, or to the end of the file.
        if (!pKey || !value) {
            file.bDamaged = true;
            continue;
        }
        pKey->Set(*name, std::move(*value));
        pKey->AddComments(*name, pending);
        pending.clear();
    }
    file.endComments = std::move(pending);
    // A text with only blanks or comments counts as damaged, while an entirely empty one is a
    // valid file without keys.
    if (!bHeaderSeen && !strText.empty())
        file.bDamaged = true;
    return file;
}

std::string FormatRegFile(const RegFileData& file) {
    std::string strOut = std::string(kHeader) + "\n";
    // The pointer may be null, which is what CommentsOf returns for a value without comments;
    // nothing is added then.
    auto addLines = [&strOut](const RegComments* pLines) {
        for (const std::string& strLine : pLines ? *pLines : RegComments{})
            strOut += strLine + "\n";
    };
    for (const auto& key : file.keys) {
        strOut += "\n";
        addLines(&key.comments);
        strOut += "[" + key.strPath + "]\n";
        for (const auto& [name, value] : key.values) {
            addLines(key.CommentsOf(name));
            strOut += (name.empty() ? std::string("@") : Quote(name)) + "=" + FormatData(value) + "\n";
        }
    }
    // The blank line only sets these comments apart; parsing skips it, so repeated reading and
    // writing does not pile up blank lines.
    if (!file.endComments.empty()) {
        strOut += "\n";
        addLines(&file.endComments);
    }
    return strOut;
}
