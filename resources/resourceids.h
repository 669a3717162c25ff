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
