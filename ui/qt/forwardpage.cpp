#include "ui/qt/forwardpage.h"

#include <QComboBox>

#include "resources/resourceids.h"
#include "settings/regskarn.h"
#include "ui/sheetentries.h"

CForwardPage::CForwardPage(Language language, QWidget* pParent)
    : CPropertyPage(IDD_FORWARD_PAGE, language, pParent) {}

bool CForwardPage::OnApply() {
    CRegSkarn reg;
    QComboBox* pList = Combo(IDC_FORWARDCHAR);
    if (pList->currentIndex() < 0)
        return true;
    if (const auto dwValue = ForwardCharValue(pList->itemText(pList->currentIndex()).toStdString()))
        reg.SetForwardChar(*dwValue);
    return true;
}
