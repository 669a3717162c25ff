#include "ui/win32/forwardpage_win32.h"

#include "resources/resourceids.h"
#include "settings/regskarn.h"
#include "ui/sheetentries.h"

CForwardPage::CForwardPage(Language language) : CPropertyPage(IDD_FORWARD_PAGE, language) {}

bool CForwardPage::OnApply() {
    CRegSkarn reg;
    const int nEntry = GetCurSel(IDC_FORWARDCHAR);
    if (nEntry < 0)
        return true;
    if (const auto dwValue = ForwardCharValue(GetLBText(IDC_FORWARDCHAR, nEntry)))
        reg.SetForwardChar(*dwValue);
    return true;
}
