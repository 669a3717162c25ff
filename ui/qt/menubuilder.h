#pragma once
// Qt menus from the menu resources. Every command becomes an action whose data is its command id,
// and is registered by that id, so that commands are routed and enabled by id.

#include <map>

#include "resources/resourcedata.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

using MenuActions = std::map<unsigned, QAction*>;

void BuildMenuBar(QMenuBar* pMenuBar, const MenuData& menu, Language language, MenuActions& actions);
// The popup's items into pMenu.
void BuildPopup(QMenu* pMenu, const MenuItemData& popup, Language language, MenuActions& actions);
