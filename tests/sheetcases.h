#pragma once
// What the settings sheet stores for what the user does on it: one table of cases that the Qt and the
// Win32 sheet's tests both run, each through a driver of its own that does the steps with its
// toolkit's real sheet and then presses OK.

#include <cstdint>
#include <string>
#include <vector>

#include "resources/resourceids.h"
#include "settings/regskarn.h"
#include "ui/sheetpages.h"

struct SheetStep {
    enum Kind {
        Select,      // a list's entry n chosen
        Click,       // a check box, radio button or button clicked
        SetText,     // a field's text (a list's edit field too) set
        CheckRadio,  // a hidden radio button checked (no click reaches it)
        ArrowUp,     // a number field's upper arrow clicked (nID: the arrows)
        KeyUp,       // the Up key in a number field
    } kind;
    SheetPage page;
    unsigned nID;
    int n = 0;
    const char* psz = "";
};

// A value of the settings key as OK left it: a number, or a text where pszText is set.
struct StoredValue {
    const char* pszName;
    uint32_t dwValue = 0;
    const char* pszText = nullptr;
};

struct SheetStoreCase {
    const char* pszName;
    std::vector<SheetStep> steps;
    std::vector<StoredValue> stored;
};

// The store every case starts from: neither radio button (OK stores -1 unless one is chosen), no
// output but the focused window, overwriting, no flow control.
inline void SetSheetBaseline() {
    CRegSkarn reg;
    reg.SetRedGenau(5);
    reg.SetToFile(0);
    reg.SetToWindow(0);
    reg.SetFileOverwrite(1);
    reg.SetDtrDsr(0);
    reg.SetRtsCts(0);
    reg.SetXonXoff(0);
    reg.SetAutoConnect(0);
}

// Whether the store holds what a case expects; a mismatch is told in strWhat.
inline bool HoldsStored(const StoredValue& value, std::string& strWhat) {
    CRegistry reg(kSkarnKey);
    if (value.pszText) {
        std::string str;
        reg.ReadString(value.pszName, str);
        strWhat = std::string(value.pszName) + " is \"" + str + "\"";
        return str == value.pszText;
    }
    uint32_t dw = 0;
    reg.ReadDWord(value.pszName, dw);
    strWhat = std::string(value.pszName) + " is " + std::to_string(dw);
    return dw == value.dwValue;
}

inline const std::vector<SheetStoreCase>& SheetStoreCases() {
    using S = SheetStep;
    static const std::vector<SheetStoreCase> cases = {
        {"RETURN", {{S::Select, kForwardPage, IDC_FORWARDCHAR, 0}}, {{"ForwardChar", 13}}},
        {"TAB", {{S::Select, kForwardPage, IDC_FORWARDCHAR, 1}}, {{"ForwardChar", 9}}},
        {"<keines>", {{S::Select, kForwardPage, IDC_FORWARDCHAR, 2}}, {{"ForwardChar", 0}}},
        {"CR", {{S::Select, kLesenPage, IDC_TERMCHAR, 0}}, {{"TermChar", 0, "\r"}}},
        {"LF", {{S::Select, kLesenPage, IDC_TERMCHAR, 1}}, {{"TermChar", 0, "\n"}}},
        {"CR/LF", {{S::Select, kLesenPage, IDC_TERMCHAR, 2}}, {{"TermChar", 0, "\r\n"}}},
        {"even", {{S::Select, kComPage, IDC_PARITY, 0}}, {{"Parity", 2}}},
        {"odd", {{S::Select, kComPage, IDC_PARITY, 1}}, {{"Parity", 1}}},
        {"none", {{S::Select, kComPage, IDC_PARITY, 2}}, {{"Parity", 0}}},
        {"1.5 stop bits", {{S::Select, kComPage, IDC_STOPBITS, 1}}, {{"StopBits", 1}}},
        {"COM12", {{S::Select, kComPage, IDC_PORT, 11}}, {{"Port", 12}}},
        {"COM40", {{S::Select, kComPage, IDC_PORT, 39}}, {{"Port", 40}}},
        {"7 data bits", {{S::Select, kComPage, IDC_DATENBITS, 0}}, {{"DatenBits", 7}}},
        {"256000 baud", {{S::Select, kComPage, IDC_BAUDRATE, 14}}, {{"BaudRate", 256000}}},
        {"flow control and auto-connect",
         {{S::Click, kComPage, IDC_DTRDSR},
          {S::Click, kComPage, IDC_XONXOFF},
          {S::Click, kComPage, IDC_AUTOCONNECT}},
         {{"DtrDsr", 1}, {"RtsCts", 0}, {"XonXoff", 1}, {"AutoConnect", 1}}},
        {"the three outputs and Append",
         {{S::Click, kAllgPage, IDC_TOFILE},
          {S::Click, kAllgPage, IDC_TOWINDOW},
          {S::Click, kAllgPage, IDC_APPEND}},
         {{"ToFile", 1}, {"ToWindow", 1}, {"FileOverwrite", 0}}},
        {"Genau", {{S::CheckRadio, kLesenPage, IDC_GENAU}}, {{"RedGenau", 0}}},
        {"no radio", {}, {{"RedGenau", 0xFFFFFFFF}}},
        {"an emptied redundancy", {{S::SetText, kLesenPage, IDC_REDUNDANZ, 0, ""}}, {{"Redundanz", 0}}},
        {"1000 by the arrow",
         {{S::SetText, kLesenPage, IDC_DOPPEL, 0, "999"}, {S::ArrowUp, kLesenPage, IDC_SPIN_DOPPEL}},
         {{"Doppel", 1000}}},
        {"the Up key at the arrows' end",
         {{S::SetText, kLesenPage, IDC_MAXCHAR, 0, "999"}, {S::KeyUp, kLesenPage, IDC_MAXCHAR}},
         {{"MaxChar", 999}}},
    };
    return cases;
}

// A stored value that no entry of its list shows: the list opens without a selection, text typed into
// its field counts for nothing, and OK leaves the value as it was (the port: 0).
struct SheetNoEntryCase {
    const char* pszName;
    const char* pszValue;
    uint32_t dwStored;
    SheetPage page;
    unsigned nList;
    uint32_t dwAfterOk;
};

inline const std::vector<SheetNoEntryCase>& SheetNoEntryCases() {
    static const std::vector<SheetNoEntryCase> cases = {
        {"Port 0", "Port", 0, kComPage, IDC_PORT, 0},
        {"Port 41", "Port", 41, kComPage, IDC_PORT, 0},
        {"BaudRate 12345", "BaudRate", 12345, kComPage, IDC_BAUDRATE, 12345},
        {"Parity 7", "Parity", 7, kComPage, IDC_PARITY, 7},
        {"StopBits 3", "StopBits", 3, kComPage, IDC_STOPBITS, 3},
        {"ForwardChar 10", "ForwardChar", 10, kForwardPage, IDC_FORWARDCHAR, 10},
    };
    return cases;
}

// A stored number outside its field's range opens as the range's minimum, with one beep.
struct SheetOutOfRangeCase {
    const char* pszName;
    const char* pszValue;
    uint32_t dwStored;
    unsigned nField;
    const char* pszShown;
};

inline const std::vector<SheetOutOfRangeCase>& SheetOutOfRangeCases() {
    static const std::vector<SheetOutOfRangeCase> cases = {
        {"MaxChar 1500", "MaxChar", 1500, IDC_MAXCHAR, "0"},
        {"Redundanz 0", "Redundanz", 0, IDC_REDUNDANZ, "1"},
        {"Doppel 7000", "Doppel", 7000, IDC_DOPPEL, "0"},
    };
    return cases;
}

// Sets a number of the settings key by its name.
inline void StoreNumber(const char* pszName, uint32_t dwValue) {
    CRegistry(kSkarnKey).WriteDWord(pszName, dwValue);
}

// The terminator list's entry for a stored TermChar (-1: none).
struct SheetTermCharCase {
    const char* pszStored;
    int nEntry;
};

inline const std::vector<SheetTermCharCase>& SheetTermCharCases() {
    static const std::vector<SheetTermCharCase> cases = {
        {"\r\n", 2}, {"\r\n\n", 0}, {"\n", 1}, {"", -1}, {"x", -1}};
    return cases;
}
