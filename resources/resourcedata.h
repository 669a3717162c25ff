#pragma once
// The program's user-interface resources as data, keyed by their ids: dialog templates (in dialog
// units), menus and strings, each text in English (United States) and German (Austria).

#include <string>
#include <vector>

enum class Language { English, German };

struct LocalText {
    const char* pszEnglish = "";
    const char* pszGerman = nullptr;  // null: the same as the English text

    const char* Get(Language language) const {
        return language == Language::German && pszGerman ? pszGerman : pszEnglish;
    }
};

struct MenuItemData {
    unsigned nID = 0;  // 0 for a separator or a popup
    LocalText text;
    bool bGrayed = false;
    std::vector<MenuItemData> popup;  // the items of a popup

    bool IsSeparator() const { return nID == 0 && popup.empty(); }
};

struct MenuData {
    unsigned nID;
    std::vector<MenuItemData> items;
};

enum class ControlKind { Edit, Frame, Icon, Text, Link, DefaultButton };

struct ControlData {
    unsigned nID;  // 0 for controls the program never addresses
    ControlKind kind;
    int x, y, cx, cy;  // dialog units
    LocalText text;
    int cxGerman = 0;  // a German width of its own, 0 when the same
};

struct DialogData {
    unsigned nID;
    LocalText caption;
    int cx, cy;  // the client area, dialog units
    std::vector<ControlData> controls;
};

const MenuData& GetMenuData(unsigned nID);
const DialogData& GetDialogData(unsigned nID);
// The string's text, empty when there is no such string.
std::string LoadString(unsigned nID, Language language);
