/*
 * Builds the page from its template and looks up its number fields and spin buttons.
 */
#include "ui/qt/lesenpage.h"

#include "resources/resourceids.h"
#include "ui/qt/rangeedit.h"
#include "ui/qt/spinbuttonctrl.h"

// The base class is constructed first, so the lookups run on a finished CPropertyPage. A control
// of another type than expected leaves its pointer null.
CLesenPage::CLesenPage(Language language, QWidget* pParent)
    : CPropertyPage(IDD_LESEN_PAGE, language, pParent),
      m_editDoppel(qobject_cast<CRangeEdit*>(GetDlgItem(IDC_DOPPEL))),
      m_spinDoppel(qobject_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_SPIN_DOPPEL))),
      m_editRedundanz(qobject_cast<CRangeEdit*>(GetDlgItem(IDC_REDUNDANZ))),
      m_spinRedundanz(qobject_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_SPIN_REDUNDANZ))),
      m_spinMinChar(qobject_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_SPIN_MINCHAR))),
      m_spinMaxChar(qobject_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_SPIN_MAXCHAR))),
      m_editMinChar(qobject_cast<CRangeEdit*>(GetDlgItem(IDC_MINCHAR))),
      m_editMaxChar(qobject_cast<CRangeEdit*>(GetDlgItem(IDC_MAXCHAR))) {}
