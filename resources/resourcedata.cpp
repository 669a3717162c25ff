#include "resources/resourcedata.h"

#include <stdexcept>

#include "resources/resourceids.h"

namespace {

// Menu 131, the main window's menu bar.
const MenuData kMainMenu = {
    IDR_MAINMENU,
    {
        {0,
         {"&Action"},
         false,
         {
             {ID_ACTION_CONNECT, {"&Connect"}},
             {ID_ACTION_DISCONNECT, {"&Disconnect"}, true},
             {},
             {ID_ACTION_CLEARWINDOW, {"Clear &Window", "&Puffer leeren"}},
             {},
             {ID_ACTION_EXIT, {"E&xit", "&Beenden"}},
         }},
        {ID_SETTINGS, {"&Settings...", "&Einstellungen..."}},
        {ID_INFO, {"&Info..."}},
    },
};

// Menu 129, the tray icon's menu: its one popup is what is shown.
const MenuData kTrayMenu = {
    IDR_TRAYMENU,
    {
        {0,
         {"1."},
         false,
         {
             {ID_TRAY_CONNECT, {"&Connect"}},
             {ID_TRAY_DISCONNECT, {"&Disconnect"}, true},
             {},
             {ID_TRAY_SETTINGS, {"&Settings...", "&Einstellungen..."}},
             {},
             {ID_TRAY_OPEN, {"&Open", "&Öffnen"}},
             {ID_TRAY_EXIT, {"E&xit", "B&eenden"}},
         }},
    },
};

// Template 102, the main window.
const DialogData kMainDialog = {
    IDD_SKARN_DIALOG,
    {"Velkor - Fennrake"},
    334,
    134,
    {
        {IDC_DATA, ControlKind::Edit, 0, 3, 333, 131},
        {IDC_LINE, ControlKind::Frame, 0, 0, 333, 1},
    },
};

// Template 100, the About box.
const DialogData kAboutDialog = {
    IDD_ABOUTBOX,
    {"About Velkor...", "Info über Velkor..."},
    241,
    73,
    {
        {0, ControlKind::Icon, 11, 10, 20, 20},
        {0, ControlKind::Text, 40, 10, 119, 8, {"Velkor Version 1.13"}},
        {0, ControlKind::Text, 40, 25, 94, 8, {"Fennrake Reader Systems", "Fennrake Lesesysteme"}, 140},
        {IDOK, ControlKind::DefaultButton, 186, 7, 50, 14, {"OK"}},
        {IDC_WEB, ControlKind::Link, 40, 40, 81, 8, {"https://www.fennrake.example"}},
        {IDC_MAIL, ControlKind::Link, 40, 55, 82, 8, {"mailto:info@fennrake.example"}},
    },
};

struct StringData {
    unsigned nID;
    LocalText text;
};

const StringData kStrings[] = {
    {IDS_ABOUTBOX, {"&About Skarn...", "Inf&o über Velkor..."}},
    {IDS_OPEN_FAILED, {"Unable to open serial port.", "Kann serielle Schnittstelle nicht öffnen."}},
    {IDS_CLOSE_FAILED, {"Unable to close serial port.", "Kann serielle Schnittstelle nicht schließen."}},
};

}  // namespace

const MenuData& GetMenuData(unsigned nID) {
    if (nID == IDR_MAINMENU)
        return kMainMenu;
    if (nID == IDR_TRAYMENU)
        return kTrayMenu;
    throw std::out_of_range("no menu " + std::to_string(nID));
}

const DialogData& GetDialogData(unsigned nID) {
    if (nID == IDD_SKARN_DIALOG)
        return kMainDialog;
    if (nID == IDD_ABOUTBOX)
        return kAboutDialog;
    throw std::out_of_range("no dialog " + std::to_string(nID));
}

std::string LoadString(unsigned nID, Language language) {
    for (const StringData& string : kStrings) {
        if (string.nID == nID)
            return string.text.Get(language);
    }
    return {};
}
