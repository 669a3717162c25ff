#include "ui/qt/lesenpage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include "platform/messagebox.h"
#include "resources/resourceids.h"
#include "settings/regskarn.h"
#include "ui/qt/rangeedit.h"
#include "ui/qt/spinbuttonctrl.h"

namespace {

uint32_t FieldNumber(const CRangeEdit* pField) {
    return static_cast<uint32_t>(static_cast<int32_t>(TextToInt64(pField->text())));
}

}  // namespace

CLesenPage::CLesenPage(Language language, QWidget* pParent)
    : CPropertyPage(IDD_LESEN_PAGE, language, pParent),
      m_editDoppel(qobject_cast<CRangeEdit*>(GetDlgItem(IDC_DOPPEL))),
      m_spinDoppel(qobject_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_SPIN_DOPPEL))),
      m_editRedundanz(qobject_cast<CRangeEdit*>(GetDlgItem(IDC_REDUNDANZ))),
      m_spinRedundanz(qobject_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_SPIN_REDUNDANZ))),
      m_spinMinChar(qobject_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_SPIN_MINCHAR))),
      m_spinMaxChar(qobject_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_SPIN_MAXCHAR))),
      m_editMinChar(qobject_cast<CRangeEdit*>(GetDlgItem(IDC_MINCHAR))),
      m_editMaxChar(qobject_cast<CRangeEdit*>(GetDlgItem(IDC_MAXCHAR))) {
    connect(m_editRedundanz, &QLineEdit::textChanged, this, &CLesenPage::EnableGenauRadios);
    connect(Check(IDC_FILTERDOPPELTE), &QCheckBox::clicked, this, &CLesenPage::EnableFilterControls);
}

void CLesenPage::UpdateData(bool bSaveAndValidate) {
    QRadioButton* pGenau = Radio(IDC_GENAU);
    QRadioButton* pMindestens = Radio(IDC_MINDESTENS);
    DDX_Check(IDC_FILTERDOPPELTE, m_bFilterDoppelte, bSaveAndValidate);
    if (bSaveAndValidate) {
        m_nRedGenau = pGenau->isChecked() ? 0 : pMindestens->isChecked() ? 1 : -1;
    } else {
        SetRadioCheck(pGenau, m_nRedGenau == 0);
        SetRadioCheck(pMindestens, m_nRedGenau == 1);
    }
}

void CLesenPage::EnableGenauRadios() {
    const bool bEnable = m_editRedundanz->text() != QLatin1String("1");
    Radio(IDC_GENAU)->setEnabled(bEnable);
    Radio(IDC_MINDESTENS)->setEnabled(bEnable);
}

void CLesenPage::EnableFilterControls() {
    UpdateData(true);
    const bool bEnable = m_bFilterDoppelte == 0;
    for (unsigned nID : {IDC_REDUNDANZ, IDC_DOPPEL, IDC_GENAU, IDC_MINDESTENS})
        GetDlgItem(nID)->setEnabled(bEnable);
    if (bEnable)
        EnableGenauRadios();
}

bool CLesenPage::OnApply() {
    CRegSkarn reg;
    const int64_t nMax = TextToInt64(m_editMaxChar->text());
    const int64_t nMin = TextToInt64(m_editMinChar->text());
    if (LengthsContradict(nMin, nMax)) {
        ShowMessageBox(this, kLengthRefusal, kSheetTitle, MessageIcon::Warning);
        return false;
    }
    reg.SetMaxChar(static_cast<uint32_t>(nMax));
    reg.SetMinChar(static_cast<uint32_t>(nMin));
    if (const auto strTermChar = TermCharValue(Combo(IDC_TERMCHAR)->currentIndex()))
        reg.SetTermChar(*strTermChar);
    reg.SetRedundanz(FieldNumber(m_editRedundanz));
    reg.SetDoppel(FieldNumber(m_editDoppel));
    UpdateData(true);
    reg.SetFilterDoppelte(m_bFilterDoppelte);
    reg.SetRedGenau(static_cast<uint32_t>(m_nRedGenau));
    return true;
}
