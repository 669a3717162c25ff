#pragma once
// Every value of the program's settings key with its default and, for the numbers the user types on
// the settings sheet, the range the sheet's field and its arrows take. One table: a new setting is
// one row here, one Get/Set pair in CRegSkarn, and its place on a page.

#include <cstdint>
#include <string_view>

struct SettingEntry {
    const char* pszName;
    bool bText;
    uint32_t dwDefault;
    const char* pszDefault;
    int nMin = 0;  // the sheet's range for a typed number; both 0 where the sheet offers a list
    int nMax = 0;
};

// In the order in which a new store object restores missing values.
inline constexpr SettingEntry kSettings[] = {
    {"BaudRate", false, 9600, nullptr},
    {"StopBits", false, 0, nullptr},
    {"Parity", false, 0, nullptr},
    {"DatenBits", false, 8, nullptr},
    {"Port", false, 1, nullptr},
    {"RtsCts", false, 0, nullptr},
    {"DtrDsr", false, 0, nullptr},
    {"XonXoff", false, 0, nullptr},
    {"ToFile", false, 0, nullptr},
    {"ToThis", false, 1, nullptr},
    {"ToWindow", false, 0, nullptr},
    {"ToFilename", true, 0, "SkarnLog.txt"},
    {"FileOverwrite", false, 0, nullptr},
    {"ForwardChar", false, 13, nullptr},
    {"TermChar", true, 0, "\r"},
    {"MaxChar", false, 100, nullptr, 0, 999},
    {"MinChar", false, 0, nullptr, 0, 999},
    {"Redundanz", false, 1, nullptr, 1, 999},
    {"Doppel", false, 0, nullptr, 0, 6000},
    {"RedGenau", false, 0, nullptr},
    {"FilterDoppelte", false, 0, nullptr},
    {"AutoConnect", false, 0, nullptr},
};

// The row of a value, looked up while compiling: a name without a row does not compile.
consteval const SettingEntry& Setting(std::string_view strName) {
    for (const SettingEntry& entry : kSettings) {
        if (strName == entry.pszName)
            return entry;
    }
    throw "no such setting";
}
