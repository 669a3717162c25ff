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

enum class ControlKind {
    Edit,   // the main window's text area
    Frame,  // a sunken line
    Icon,
    Text,  // static text
    Link,  // static text that the program turns into a link
    DefaultButton,
    Button,
    Check,
    Radio,
    Group,        // a group box
    Combo,        // a drop-down list with an edit field; entries separated by '|'
    Field,        // a single-line edit field
    NumberField,  // a single-line field for a whole number within a range
    Spin,         // arrows attached to the control before it
    HLine,        // an etched horizontal line
};

// Control styles beyond the kind.
inline constexpr unsigned kStyleHidden = 1;
inline constexpr unsigned kStyleDisabled = 2;
inline constexpr unsigned kStyleRight = 4;  // text right-aligned

struct ControlData {
    unsigned nID;  // 0 for controls the program never addresses
    ControlKind kind;
    int x, y, cx, cy;  // dialog units
    LocalText text;
    int cxGerman = 0;  // a German width of its own, 0 when the same
    unsigned nStyle = 0;
    int xGerman = -1;  // a German position of its own, -1 when the same
};

struct DialogData {
    unsigned nID;
    LocalText caption;  // for a settings page, its tab's caption
    int cx, cy;         // the client area, dialog units
    std::vector<ControlData> controls;
};

const MenuData& GetMenuData(unsigned nID);
const DialogData& GetDialogData(unsigned nID);
// The string's text, empty when there is no such string.
std::string LoadString(unsigned nID, Language language);
