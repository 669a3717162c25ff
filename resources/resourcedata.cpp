/*
 * Holds the program's menus, dialogs and strings as constant tables and hands them out by id. Menu
 * and dialog lookups return a reference into the tables with both languages still inside, so the
 * caller picks each text with LocalText::Get; a string lookup takes the language itself and
 * returns a copy. An unknown id throws for a menu or dialog but gives an empty text for a string.
 * Ids are unique only within their kind: 107 is the Received-data page to GetDialogData and "no
 * device" to LoadString, so a mixed-up getter can return the wrong thing without failing.
 */
#include "resources/resourcedata.h"

#include <stdexcept>
#include <string>

#include "resources/resourceids.h"

// The tables name only the fields an entry needs; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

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

// Builds the text of the port combo box in the form ControlKind::Combo expects, entries separated
// by '|': "COM1|COM2|...|COM40". It runs once, at startup, to fill kPortEntries. The names are the
// same in both languages, so the page gives this text as the English one only and LocalText::Get
// falls back to it for German.
std::string PortEntries() {
    std::string strEntries;
    // The separator goes in front of each entry but the first, so the list neither starts nor ends
    // with an empty entry: i = 1 adds "COM1", i = 2 adds "|COM2". The parentheses around the
    // choice are needed because + binds tighter than ?:. Without them the number would be joined
    // to the "COM" branch alone, and each later pass would add a bare "|COM".
    for (int i = 1; i <= 40; ++i)
        strEntries += (i > 1 ? "|COM" : "COM") + std::to_string(i);
    return strEntries;
}
// kComPage keeps only the pointer from c_str(), so this string has to live as long as the page and
// must never change. It must also stay above kComPage: objects in one source file are initialized
// from top to bottom, and further down the page would take its pointer from a string not yet
// constructed. Calling PortEntries().c_str() inside the page instead would leave a dangling
// pointer, as the temporary string dies once the page is initialized.
const std::string kPortEntries = PortEntries();

// Template 106, the Port page; its controls in the Tab key's order (parity before data bits).
const DialogData kComPage = {
    IDD_COM_PAGE,
    {"&Port"},
    210,
    154,
    {
        // Wide enough for the device behind each number ("COM2 - ttyUSB0, FT232R USB UART (A50285BI)").
        {IDC_PORT, ControlKind::Combo, 63, 13, 140, 56, {kPortEntries.c_str()}},
        {0, ControlKind::Text, 13, 17, 16, 8, {"Port:", "Anschluß:"}, 40},
        {IDC_BAUDRATE,
         ControlKind::Combo,
         63,
         33,
         48,
         86,
         {"110|300|600|1200|2400|4800|9600|14400|19200|38400|56000|57600|115200|128000|256000"},
         0,
         kStyleRight},
        {IDC_PARITY,
         ControlKind::Combo,
         63,
         73,
         48,
         45,
         {"even|odd|none", "gerade|ungerade|keine"},
         0,
         kStyleRight},
        {IDC_DATENBITS, ControlKind::Combo, 63, 53, 48, 57, {"7|8"}},
        {IDC_STOPBITS, ControlKind::Combo, 63, 93, 48, 53, {"1|1.5|2"}},
        {0, ControlKind::Text, 13, 37, 40, 8, {"Baud:", "Baudrate:"}},
        {0, ControlKind::Text, 13, 57, 40, 8, {"Data Bits:", "Datenbits:"}},
        {0, ControlKind::Text, 13, 77, 40, 8, {"Parity:", "Parität:"}},
        {0, ControlKind::Text, 13, 97, 40, 8, {"Stop Bits:", "Stopbits:"}},
        {0, ControlKind::Group, 129, 36, 62, 52, {"Flow Control", "Protokoll"}},
        {IDC_DTRDSR, ControlKind::Check, 135, 46, 50, 10, {"D&TR/DSR"}},
        {IDC_RTSCTS, ControlKind::Check, 135, 60, 48, 10, {"&RTS/CTS"}},
        {IDC_XONXOFF, ControlKind::Check, 135, 74, 53, 10, {"&XON/XOFF"}},
        {IDC_AUTOCONNECT,
         ControlKind::Check,
         13,
         119,
         117,
         10,
         {"Auto-connect at program startup", "Beim Programmstart automatisch verbinden"},
         160},
    },
};

// Template 107, the Received-data page.
const DialogData kAllgPage = {
    IDD_ALLG_PAGE,
    {"&Received Data...", "&Empfangene Daten..."},
    210,
    154,
    {
        {IDC_TOFILE,
         ControlKind::Check,
         12,
         65,
         59,
         10,
         {"... Save to &file", "... in &Datei speichern"},
         80},
        {IDC_FILENAME, ControlKind::Field, 24, 78, 153, 12, {}, 0, kStyleDisabled},
        {IDC_BROWSE, ControlKind::Button, 182, 78, 14, 14, {"..."}},
        {IDC_TOWINDOW,
         ControlKind::Check,
         12,
         17,
         105,
         10,
         {"... Forward to &active window", "... im &aktiven Fenster ausgeben"},
         130},
        {IDC_TOTHIS,
         ControlKind::Check,
         12,
         41,
         109,
         10,
         {"... Show in V&elkor-Window", "... im V&elkor-Fenster ausgeben"},
         130},
        {0, ControlKind::Group, 7, 65, 195, 60},
        {IDC_OVERWRITE, ControlKind::Radio, 24, 97, 46, 10, {"&Overwrite", "Ü&berschreiben"}, 60},
        {IDC_APPEND, ControlKind::Radio, 24, 111, 41, 10, {"Ap&pend", "An&hängen"}, 60},
    },
};

// Template 135, the Save page (the terminating character).
const DialogData kForwardPage = {
    IDD_FORWARD_PAGE,
    {"&Save", "&Speichern"},
    210,
    154,
    {
        {0,
         ControlKind::Text,
         7,
         8,
         119,
         8,
         {"&Terminating character for saved data:", "Abschlußzeichen für gespeicherte Daten:"},
         131},
        {IDC_FORWARDCHAR, ControlKind::Combo, 7, 18, 48, 50, {"RETURN|TAB|<keines>"}},
    },
};

// Template 137, the Read page; its controls in the Tab key's order ("Drop equal Data" last).
const DialogData kLesenPage = {
    IDD_LESEN_PAGE,
    {"&Read", "&Lesen"},
    210,
    154,
    {
        {0, ControlKind::Text, 5, 8, 72, 8, {"Terminating Character:", "Abschlußzeichen:"}},
        {IDC_TERMCHAR, ControlKind::Combo, 104, 5, 39, 52, {"CR|LF|CR/LF"}, 0, 0, 100},
        {0, ControlKind::HLine, 2, 23, 206, 1},
        {0, ControlKind::Text, 5, 33, 84, 8, {"Minimum Character-Count:", "Minimale Zeichenanzahl:"}},
        {IDC_MINCHAR, ControlKind::NumberField, 104, 29, 39, 12, {}, 0, kStyleRight, 100},
        {IDC_SPIN_MINCHAR, ControlKind::Spin, 137, 28, 9, 14},
        {0, ControlKind::Text, 5, 49, 86, 8, {"Maximum Character-Count:", "Maximale Zeichenanzahl:"}},
        {IDC_MAXCHAR, ControlKind::NumberField, 104, 46, 39, 12, {}, 0, kStyleRight, 100},
        {IDC_SPIN_MAXCHAR, ControlKind::Spin, 137, 45, 9, 14},
        {0, ControlKind::HLine, 2, 65, 207, 1},
        {0, ControlKind::HLine, 2, 84, 206, 1},
        {0, ControlKind::Text, 5, 93, 44, 8, {"Redundancy:", "Redundanz:"}},
        {IDC_REDUNDANZ, ControlKind::NumberField, 104, 91, 39, 12, {}, 0, kStyleRight, 100},
        {IDC_SPIN_REDUNDANZ, ControlKind::Spin, 139, 89, 9, 14},
        {0, ControlKind::Group, 148, 84, 61, 23, {}, 0, kStyleHidden},
        {IDC_GENAU, ControlKind::Radio, 153, 88, 37, 10, {"&Genau"}, 0, kStyleHidden},
        {IDC_MINDESTENS, ControlKind::Radio, 153, 98, 52, 10, {"&Mindestens"}, 0, kStyleHidden},
        {0, ControlKind::HLine, 2, 109, 206, 1},
        {0,
         ControlKind::Text,
         5,
         118,
         98,
         8,
         {"Double-Read-Lock (1/10 sec):", "Doppellesesperre (1/10 sek):"}},
        {IDC_DOPPEL, ControlKind::NumberField, 104, 117, 39, 12, {}, 0, kStyleRight, 100},
        {IDC_SPIN_DOPPEL, ControlKind::Spin, 139, 115, 9, 14},
        {IDC_FILTERDOPPELTE,
         ControlKind::Check,
         5,
         71,
         68,
         10,
         {"Drop equal Data", "Alle mehrfachen entfernen"},
         99},
        {0, ControlKind::HLine, 2, 136, 205, 1},
    },
};

// One row of the string table. It holds a number and bare pointers to literals, so kStrings owns
// no memory and is ready before any startup code runs. The menu and dialog tables differ in this:
// they contain vectors, which are filled during startup, so an initializer of a global in another
// source file must not rely on them.
struct StringData {
    // The key LoadString searches for. It must be unique in the table, since a second row with the
    // same id would never be reached. The numbers have gaps (102, 109 and 121 to 123 have no row).
    unsigned nID;
    // Both languages of the text. The pointers must refer to storage that lasts as long as the
    // program, as string literals do.
    LocalText text;
};

// Within a row, the comma alone divides English from German; neighbouring literals without one are
// joined. If that comma is lost, the German words run on at the end of the English text and
// pszGerman stays null, so both languages show the mixture. Since joining adds nothing, the space
// at the end of a piece is part of the sentence. Placeholders (%s in some rows, %1 in others) have
// to be of the same kind in both languages, because the code that fills them in sees only the text
// it was given.
const StringData kStrings[] = {
    {IDS_ABOUTBOX, {"&About Skarn...", "Inf&o über Velkor..."}},
    {IDS_OPEN_FAILED, {"Unable to open serial port.", "Kann serielle Schnittstelle nicht öffnen."}},
    {IDS_CLOSE_FAILED, {"Unable to close serial port.", "Kann serielle Schnittstelle nicht schließen."}},
    {IDS_NO_KEYBOARD,
     {"No keystrokes can be typed: no X display with the XTEST extension can be reached.\n"
      "Records are still shown and saved.",
      "Es können keine Tastendrücke erzeugt werden: Keine X-Anzeige mit der Erweiterung XTEST ist "
      "erreichbar.\nDie Datensätze werden weiterhin angezeigt und gespeichert."}},
    {IDS_READER_LOST, {"Reader lost: %s (waiting for it)", "Lesegerät verloren: %s (warte darauf)"}},
    {IDS_NO_DEVICE, {"no device", "kein Gerät"}},
    {IDS_NOT_PLUGGED_IN, {"%s (not plugged in)", "%s (nicht angesteckt)"}},
    {IDS_KEYS_VIRTUAL_KEYBOARD,
     {"Keystrokes are typed through a virtual keyboard of the Wayland compositor, with a keyboard "
      "layout of their own: every character is typed as it was read, whatever layout is set.",
      "Tastendrücke werden über eine virtuelle Tastatur des Wayland-Compositors erzeugt, mit einer "
      "eigenen Tastaturbelegung: Jedes Zeichen wird so ausgegeben, wie es gelesen wurde, gleich welche "
      "Belegung eingestellt ist."}},
    {IDS_KEYS_KDE_FAKE_INPUT,
     {"Keystrokes are typed through KWin's fake input, as keys of the keyboard layout in use on this "
      "desktop. A character that this layout lacks is not typed.",
      "Tastendrücke werden über die Fake-Input-Schnittstelle von KWin erzeugt, als Tasten der "
      "Tastaturbelegung, die auf diesem Desktop verwendet wird. Ein Zeichen, das diese Belegung nicht hat, "
      "wird nicht ausgegeben."}},
    {IDS_KEYS_PORTAL,
     {"Keystrokes are typed through the desktop's remote-desktop portal, as keys of the keyboard layout in "
      "use on this desktop. A character that this layout lacks is not typed.",
      "Tastendrücke werden über das Fernsteuerungsportal (Remote Desktop) des Desktops erzeugt, als Tasten "
      "der Tastaturbelegung, die auf diesem Desktop verwendet wird. Ein Zeichen, das diese Belegung nicht "
      "hat, wird nicht ausgegeben."}},
    {IDS_KEYS_NO_WAYLAND_DISPLAY,
     {"No keystrokes can be typed: the Wayland display that WAYLAND_DISPLAY names does not answer.\n"
      "Records are still shown and saved.",
      "Es können keine Tastendrücke erzeugt werden: Die Wayland-Anzeige, die WAYLAND_DISPLAY nennt, "
      "antwortet nicht.\nDie Datensätze werden weiterhin angezeigt und gespeichert."}},
    {IDS_KEYS_NO_ROUTE,
     {"No keystrokes can be typed: this Wayland desktop offers no way to type into other windows (no "
      "virtual keyboard, no KWin fake input, no remote-desktop portal).\nRecords are still shown and saved.",
      "Es können keine Tastendrücke erzeugt werden: Dieser Wayland-Desktop bietet keinen Weg, in andere "
      "Fenster zu tippen (keine virtuelle Tastatur, kein Fake-Input von KWin, kein Fernsteuerungsportal)."
      "\nDie Datensätze werden weiterhin angezeigt und gespeichert."}},
    {IDS_KEYS_NO_KEYMAP,
     {"No keystrokes can be typed: the Wayland desktop does not tell which keyboard layout is set.\n"
      "Records are still shown and saved.",
      "Es können keine Tastendrücke erzeugt werden: Der Wayland-Desktop gibt nicht an, welche "
      "Tastaturbelegung eingestellt ist.\nDie Datensätze werden weiterhin angezeigt und gespeichert."}},
    {IDS_KEYS_PORTAL_REFUSED,
     {"No keystrokes can be typed: remote control of the keyboard was not allowed. Connect again to be "
      "asked again.\nRecords are still shown and saved.",
      "Es können keine Tastendrücke erzeugt werden: Die Fernsteuerung der Tastatur wurde nicht erlaubt. "
      "Verbinden Sie erneut, um wieder gefragt zu werden.\nDie Datensätze werden weiterhin angezeigt und "
      "gespeichert."}},
    {IDS_KEYS_PORTAL_FAILED,
     {"No keystrokes can be typed: the desktop's remote-desktop portal could not start a session with a "
      "keyboard.\nRecords are still shown and saved.",
      "Es können keine Tastendrücke erzeugt werden: Das Fernsteuerungsportal des Desktops konnte keine "
      "Sitzung mit Tastatur beginnen.\nDie Datensätze werden weiterhin angezeigt und gespeichert."}},
    {IDS_KEYS_SKIPPED,
     {"The character %1 is not on the keyboard layout and was not typed. Characters the layout lacks are "
      "left out until the next connect; the records are still shown and saved whole.",
      "Das Zeichen %1 ist nicht auf der Tastaturbelegung und wurde nicht ausgegeben. Zeichen, die der "
      "Belegung fehlen, werden bis zum nächsten Verbinden ausgelassen; die Datensätze werden weiterhin "
      "vollständig angezeigt und gespeichert."}},
    {IDS_KEYS_SKIPPED_SEVERAL,
     {"The characters %1 are not on the keyboard layout and were not typed. Characters the layout lacks are "
      "left out until the next connect; the records are still shown and saved whole.",
      "Die Zeichen %1 sind nicht auf der Tastaturbelegung und wurden nicht ausgegeben. Zeichen, die der "
      "Belegung fehlen, werden bis zum nächsten Verbinden ausgelassen; die Datensätze werden weiterhin "
      "vollständig angezeigt und gespeichert."}},
    {IDS_KEYS_SKIPPED_MORE, {"and %1 more", "und %1 weitere"}},
    {IDS_KEYS_FIRST_LAYOUT_ONLY,
     {"This desktop has several keyboard layouts and does not tell which one is in use: keys are typed as "
      "on the first one. Switch to it while connected, or keep only one layout.",
      "Dieser Desktop hat mehrere Tastaturbelegungen und gibt nicht an, welche verwendet wird: Die Tasten "
      "werden wie auf der ersten ausgegeben. Wechseln Sie zu ihr, solange verbunden ist, oder behalten Sie "
      "nur eine Belegung."}},
    {IDS_KEYS_CONTROL_SKIPPED,
     {"A record held the control character %1, which was not typed: control characters are never typed as "
      "keys, so that a tag cannot act in the program that has the focus. The records are still shown and "
      "saved whole.",
      "Ein Datensatz enthielt das Steuerzeichen %1, das nicht ausgegeben wurde: Steuerzeichen werden nie als "
      "Tasten ausgegeben, damit ein Transponder im Programm mit dem Fokus nichts auslösen kann. Die "
      "Datensätze werden weiterhin vollständig angezeigt und gespeichert."}},
    {IDS_KEYS_BLOCKED,
     {"Keystrokes cannot reach the active window: its program runs with higher rights (as an "
      "administrator).\nRecords are still shown and saved. To type into such a program, run Skarn as an "
      "administrator too.",
      "Tastendrücke erreichen das aktive Fenster nicht: Sein Programm läuft mit höheren Rechten (als "
      "Administrator).\nDie Datensätze werden weiterhin angezeigt und gespeichert. Um in ein solches "
      "Programm zu schreiben, starten Sie Skarn ebenfalls als Administrator."}},
};

}  // namespace

// Returns the table itself, not a copy: the reference stays valid while the program runs, and a
// caller that wants to alter an item, such as its grayed state, needs its own copy. The two menus
// are nested differently. In the main menu, items are the entries of the bar; in the tray menu,
// items has a single entry, "1.", and the commands to show are in items[0].popup.
const MenuData& GetMenuData(unsigned nID) {
    // A new menu needs a test here besides its table, otherwise its id ends at the throw below.
    if (nID == IDR_MAINMENU)
        return kMainMenu;
    if (nID == IDR_TRAYMENU)
        return kTrayMenu;
    // A returned reference has to refer to some menu, so there is no value that could mean "none".
    // The id goes into the message: 130 gives "no menu 130".
    throw std::out_of_range("no menu " + std::to_string(nID));
}

// The controls come in the order of the table, and that order carries meaning: a Spin belongs to
// the control before it, and the Port and Read pages are listed in the Tab key's order. Positions
// and widths are the English ones unless a control has its own for German. IDC_MINCHAR, for
// example, is at x = 104 in English and x = 100 in German, and IDC_AUTOCONNECT is 117 units wide
// in English and 160 in German.
const DialogData& GetDialogData(unsigned nID) {
    // The list holds addresses on purpose. A list of DialogData values would copy each dialog with
    // its controls, and the reference returned from the loop would point into a copy that is gone
    // after the return. A new dialog must be added here to be found.
    for (const DialogData* pDialog :
         {&kMainDialog, &kAboutDialog, &kComPage, &kAllgPage, &kForwardPage, &kLesenPage}) {
        // For id 107 the loop passes 102, 100 and 106 and stops at the fourth entry, kAllgPage.
        if (pDialog->nID == nID)
            return *pDialog;
    }
    // Reached when none of the listed dialogs has the id: 101 gives "no dialog 101".
    throw std::out_of_range("no dialog " + std::to_string(nID));
}

// Finds the row and lets LocalText::Get choose the language. Placeholders come back unfilled: id
// 106 in German gives "Lesegerät verloren: %s (warte darauf)", and the port still has to be put
// in. The result is the caller's own string, so filling it in leaves the table untouched.
std::string LoadString(unsigned nID, Language language) {
    // The rows are not sorted by id (118 is followed by 124, and 119 comes last), so the search
    // has to go through them one by one; a binary search would miss some.
    for (const StringData& string : kStrings) {
        if (string.nID == nID)
            return string.text.Get(language);
    }
    // No row has an empty text, so an empty result means that the id is unknown, for example 109.
    return {};
}
