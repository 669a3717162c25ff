/*
 * Turns menu data into Qt menus and records each command's action under its number, so that
 * callers can find it again. Popups nest to any depth, as BuildPopup calls itself; popups and
 * separators get no entry in the map.
 */
#include "ui/qt/menubuilder.h"

#include <QMenu>
#include <QMenuBar>

namespace {

QAction* MakeAction(QAction* pAction, const MenuItemData& item, MenuActions& actions) {
    pAction->setData(item.nID);
    pAction->setEnabled(!item.bGrayed);
    // Where a number occurs twice, the action made last takes the entry.
    actions[item.nID] = pAction;
    return pAction;
}

}  // namespace

void BuildPopup(QMenu* pMenu, const MenuItemData& popup, Language language, MenuActions& actions) {
    for (const MenuItemData& item : popup.popup) {
        if (item.IsSeparator()) {
            pMenu->addSeparator();
        } else if (!item.popup.empty()) {
            BuildPopup(pMenu->addMenu(QString::fromUtf8(item.text.Get(language))), item, language, actions);
        } else {
            MakeAction(pMenu->addAction(QString::fromUtf8(item.text.Get(language))), item, actions);
        }
    }
}

void BuildMenuBar(QMenuBar* pMenuBar, const MenuData& menu, Language language, MenuActions& actions) {
    for (const MenuItemData& item : menu.items) {
        const QString text = QString::fromUtf8(item.text.Get(language));
        if (!item.popup.empty()) {
            BuildPopup(pMenuBar->addMenu(text), item, language, actions);
        } else {
            MakeAction(pMenuBar->addAction(text), item, actions);
        }
    }
}
