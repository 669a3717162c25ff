#pragma once
// Ids of the program's commands and resources, shared by the window, the menus and the engine.

// Main menu (menu 131).
inline constexpr unsigned ID_ACTION_CONNECT = 32773;
inline constexpr unsigned ID_ACTION_DISCONNECT = 32774;
inline constexpr unsigned ID_ACTION_CLEARWINDOW = 32780;
inline constexpr unsigned ID_ACTION_EXIT = 32776;
inline constexpr unsigned ID_SETTINGS = 65534;
inline constexpr unsigned ID_INFO = 65533;

// Tray menu (menu 129).
inline constexpr unsigned ID_TRAY_CONNECT = 32777;
inline constexpr unsigned ID_TRAY_DISCONNECT = 32778;
inline constexpr unsigned ID_TRAY_SETTINGS = 32779;
inline constexpr unsigned ID_TRAY_OPEN = 32771;
inline constexpr unsigned ID_TRAY_EXIT = 32772;

// System menu.
inline constexpr unsigned IDM_ABOUTBOX = 16;

// Strings.
inline constexpr unsigned IDS_ABOUTBOX = 101;
inline constexpr unsigned IDS_OPEN_FAILED = 103;
inline constexpr unsigned IDS_CLOSE_FAILED = 104;
inline constexpr unsigned IDS_NO_KEYBOARD = 105;
inline constexpr unsigned IDS_READER_LOST = 106;     // the status while the reader is away; %s the port
inline constexpr unsigned IDS_NO_DEVICE = 107;       // a port number with nothing behind it
inline constexpr unsigned IDS_NOT_PLUGGED_IN = 108;  // an assigned device that is not there; %s its name
// How keystrokes are typed on a Wayland desktop, or why they cannot be; a character left out.
inline constexpr unsigned IDS_KEYS_VIRTUAL_KEYBOARD = 110;
inline constexpr unsigned IDS_KEYS_KDE_FAKE_INPUT = 111;
inline constexpr unsigned IDS_KEYS_PORTAL = 112;
inline constexpr unsigned IDS_KEYS_NO_WAYLAND_DISPLAY = 113;
inline constexpr unsigned IDS_KEYS_NO_ROUTE = 114;
inline constexpr unsigned IDS_KEYS_NO_KEYMAP = 115;
inline constexpr unsigned IDS_KEYS_PORTAL_REFUSED = 116;
inline constexpr unsigned IDS_KEYS_PORTAL_FAILED = 117;
inline constexpr unsigned IDS_KEYS_SKIPPED = 118;
inline constexpr unsigned IDS_KEYS_BLOCKED = 119;            // the focused program runs with higher rights
inline constexpr unsigned IDS_KEYS_CONTROL_SKIPPED = 120;    // a control character in a record, never typed
inline constexpr unsigned IDS_KEYS_SKIPPED_SEVERAL = 124;    // several characters the layout lacks; %1 them
inline constexpr unsigned IDS_KEYS_SKIPPED_MORE = 125;       // "and %1 more" after the ones named
inline constexpr unsigned IDS_KEYS_FIRST_LAYOUT_ONLY = 126;  // the desktop does not tell the layout in use

// Dialogs and their controls.
inline constexpr unsigned IDD_ABOUTBOX = 100;
inline constexpr unsigned IDD_SKARN_DIALOG = 102;
inline constexpr unsigned IDOK = 1;
inline constexpr unsigned IDC_DATA = 1008;
inline constexpr unsigned IDC_LINE = 1009;
inline constexpr unsigned IDC_WEB = 1017;
inline constexpr unsigned IDC_MAIL = 1018;

// Menus and icons.
inline constexpr unsigned IDR_TRAYMENU = 129;
inline constexpr unsigned IDR_MAINMENU = 131;
inline constexpr unsigned IDR_MAINFRAME = 128;
inline constexpr unsigned IDI_TRAY = 129;
inline constexpr unsigned IDI_TRAY_LOST = 130;  // the tray icon while the reader is away

// The settings pages and their controls.
inline constexpr unsigned IDD_COM_PAGE = 106;
inline constexpr unsigned IDD_ALLG_PAGE = 107;
inline constexpr unsigned IDD_FORWARD_PAGE = 135;
inline constexpr unsigned IDD_LESEN_PAGE = 137;
inline constexpr unsigned IDC_PORT = 1000;
inline constexpr unsigned IDC_BAUDRATE = 1001;
inline constexpr unsigned IDC_PARITY = 1002;
inline constexpr unsigned IDC_DATENBITS = 1003;
inline constexpr unsigned IDC_STOPBITS = 1004;
inline constexpr unsigned IDC_DTRDSR = 1005;
inline constexpr unsigned IDC_RTSCTS = 1006;
inline constexpr unsigned IDC_XONXOFF = 1007;
inline constexpr unsigned IDC_TOFILE = 1010;
inline constexpr unsigned IDC_TOWINDOW = 1011;
inline constexpr unsigned IDC_TOTHIS = 1012;
inline constexpr unsigned IDC_BROWSE = 1013;
inline constexpr unsigned IDC_FILENAME = 1014;
inline constexpr unsigned IDC_OVERWRITE = 1015;
inline constexpr unsigned IDC_APPEND = 1016;
inline constexpr unsigned IDC_FORWARDCHAR = 1019;
inline constexpr unsigned IDC_TERMCHAR = 1020;
inline constexpr unsigned IDC_MINCHAR = 1021;
inline constexpr unsigned IDC_MAXCHAR = 1022;
inline constexpr unsigned IDC_SPIN_MINCHAR = 1023;
inline constexpr unsigned IDC_SPIN_MAXCHAR = 1024;
inline constexpr unsigned IDC_REDUNDANZ = 1025;
inline constexpr unsigned IDC_SPIN_REDUNDANZ = 1026;
inline constexpr unsigned IDC_DOPPEL = 1027;
inline constexpr unsigned IDC_SPIN_DOPPEL = 1028;
inline constexpr unsigned IDC_GENAU = 1031;
inline constexpr unsigned IDC_MINDESTENS = 1032;
inline constexpr unsigned IDC_FILTERDOPPELTE = 1033;
inline constexpr unsigned IDC_AUTOCONNECT = 1034;
