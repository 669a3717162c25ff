#pragma once
// Win32 menus from the menu resources: every command keeps its id and the resource's enabling.

#include "resources/winapi_win32.h"
#include "resources/resourcedata.h"

// A menu bar (CreateMenu) with the menu's items.
HMENU BuildMenuBar(const MenuData& menu, Language language);
// A popup menu (CreatePopupMenu) with the items of one popup of a menu.
HMENU BuildPopup(const MenuItemData& popup, Language language);
