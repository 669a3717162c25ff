/*
 * Turns menu data into Win32 menus by recursion: AppendItem calls BuildPopup for an item with
 * entries of its own, and that calls AppendItem for each of them, to any depth.
 */
#include "ui/win32/menu_win32.h"

#include "resources/widetext_win32.h"

namespace {

void AppendItem(HMENU hMenu, const MenuItemData& item, Language language) {
    const std::wstring strText = WidenUtf8(item.text.Get(language));
    if (item.IsSeparator()) {
        ::AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
    } else if (!item.popup.empty()) {
        ::AppendMenuW(hMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(BuildPopup(item, language)),
                      strText.c_str());
    } else {
        ::AppendMenuW(hMenu, MF_STRING | (item.bGrayed ? MF_GRAYED : MF_ENABLED), item.nID, strText.c_str());
    }
}

}  // namespace

HMENU BuildMenuBar(const MenuData& menu, Language language) {
    const HMENU hMenu = ::CreateMenu();
    for (const MenuItemData& item : menu.items)
        AppendItem(hMenu, item, language);
    return hMenu;
}

HMENU BuildPopup(const MenuItemData& popup, Language language) {
    const HMENU hMenu = ::CreatePopupMenu();
    for (const MenuItemData& item : popup.popup)
        AppendItem(hMenu, item, language);
    return hMenu;
}
