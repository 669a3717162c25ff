/*
 * Translates the selected list entry into a character code and stores it. Entries are matched by
 * their exact text, so the list's wording and these comparisons must change together.
 */
#include "settings_ui/forwardpage.h"

#include <QComboBox>

#include "resources/resourceids.h"
#include "settings/regskarn.h"

CForwardPage::CForwardPage(Language language, QWidget* pParent)
    : CPropertyPage(IDD_FORWARD_PAGE, language, pParent) {}

bool CForwardPage::OnApply() {
    CRegSkarn reg;
    QComboBox* pList = Combo(IDC_FORWARDCHAR);
    if (pList->currentIndex() < 0)
        return true;
    const QString entry = pList->itemText(pList->currentIndex());
    if (entry == QLatin1String("RETURN")) {
        reg.SetForwardChar(13);
    } else if (entry == QLatin1String("TAB")) {
        reg.SetForwardChar(9);
    } else if (entry == QLatin1String("<keines>")) {
        reg.SetForwardChar(0);
    }
    // An entry that matches none of the three leaves the stored code unchanged.
    return true;
}
