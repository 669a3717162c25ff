/*
 * Registers the page's arrows and number fields with CPropertyPage each time its dialog is
 * created, because the base class empties its lists just before it calls OnInitDialog.
 */
#include "ui/win32/lesenpage_win32.h"

#include "resources/resourceids.h"

CLesenPage::CLesenPage(Language language) : CPropertyPage(IDD_LESEN_PAGE, language) {}

void CLesenPage::OnInitDialog() {
    AddRangeEdit(m_editDoppel, IDC_DOPPEL);
    AddSpin(m_spinDoppel, IDC_SPIN_DOPPEL);
    AddRangeEdit(m_editRedundanz, IDC_REDUNDANZ);
    AddSpin(m_spinRedundanz, IDC_SPIN_REDUNDANZ);
    AddSpin(m_spinMinChar, IDC_SPIN_MINCHAR);
    AddSpin(m_spinMaxChar, IDC_SPIN_MAXCHAR);
    AddRangeEdit(m_editMinChar, IDC_MINCHAR);
    AddRangeEdit(m_editMaxChar, IDC_MAXCHAR);
}
