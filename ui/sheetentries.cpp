/*
 * Translates between the settings' stored values and the positions or texts of the sheet's list
 * entries, in pairs of functions that undo each other for the values a list offers. A stored value
 * without an entry gives -1 or null, and an entry without a value gives nullopt; the port alone
 * always yields a number.
 */
#include "ui/sheetentries.h"

int PortEntry(uint32_t dwPort) {
    return dwPort >= 1 && dwPort <= kPortEntries ? static_cast<int>(dwPort) - 1 : -1;
}

// No selection, -1, becomes 0, which PortEntry turns back into -1.
uint32_t PortValue(int nEntry) {
    return static_cast<uint32_t>(nEntry + 1);
}

// Code 2 is entry 0 and code 0 is entry 2; the comparison comes before the cast, so a huge value
// cannot turn negative.
int ParityEntry(uint32_t dwParity) {
    return dwParity <= 2 ? 2 - static_cast<int>(dwParity) : -1;
}

std::optional<uint32_t> ParityValue(int nEntry) {
    if (nEntry < 0 || nEntry > 2)
        return std::nullopt;
    return static_cast<uint32_t>(2 - nEntry);
}

int StopBitsEntry(uint32_t dwStopBits) {
    return dwStopBits <= 2 ? static_cast<int>(dwStopBits) : -1;
}

std::optional<uint32_t> StopBitsValue(int nEntry) {
    if (nEntry < 0 || nEntry > 2)
        return std::nullopt;
    return static_cast<uint32_t>(nEntry);
}

namespace {

struct ForwardEntry {
    const char* pszText;
    uint32_t dwValue;
};
constexpr ForwardEntry kForwardEntries[] = {{"RETURN", 13}, {"TAB", 9}, {"<keines>", 0}};

}  // namespace

const char* ForwardCharEntryText(uint32_t dwForwardChar) {
    for (const ForwardEntry& entry : kForwardEntries) {
        if (entry.dwValue == dwForwardChar)
            return entry.pszText;
    }
    return nullptr;
}

std::optional<uint32_t> ForwardCharValue(std::string_view strEntry) {
    for (const ForwardEntry& entry : kForwardEntries) {
        if (strEntry == entry.pszText)  // exact and case-sensitive
            return entry.dwValue;
    }
    return std::nullopt;
}

int TermCharEntry(const std::string& strTermChar) {
    // The pair has to be tested before the single CR, which it also starts with.
    if (strTermChar == "\r\n")
        return 2;
    if (!strTermChar.empty() && strTermChar[0] == '\r')
        return 0;
    if (!strTermChar.empty() && strTermChar[0] == '\n')
        return 1;
    return -1;
}

std::optional<std::string> TermCharValue(int nEntry) {
    switch (nEntry) {
        case 0:
            return std::string("\r");
        case 1:
            return std::string("\n");
        case 2:
            return std::string("\r\n");
        default:
            return std::nullopt;
    }
}

// Minimum 10 contradicts maximum 5, but neither 10 nor 0.
bool LengthsContradict(int64_t nMin, int64_t nMax) {
    return nMin > nMax && nMax != 0;
}
