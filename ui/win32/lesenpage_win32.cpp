#include "ui/win32/lesenpage_win32.h"

#include "platform/messagebox.h"
#include "resources/resourceids.h"
#include "settings/regskarn.h"
#include "ui/rangecheck.h"
#include "ui/sheetentries.h"

namespace {

uint32_t FieldNumber(const CRangeEdit& field) {
    return static_cast<uint32_t>(static_cast<int32_t>(TextToInt64(field.GetText())));
}

}  // namespace

CLesenPage::CLesenPage(Language language) : CPropertyPage(IDD_LESEN_PAGE, language) {}

void CLesenPage::OnInitDialog() {
    const HWND hDlg = GetSafeHwnd();
    m_editDoppel.SubclassDlgItem(IDC_DOPPEL, hDlg);
    AddSpin(m_spinDoppel, IDC_SPIN_DOPPEL);
    m_editRedundanz.SubclassDlgItem(IDC_REDUNDANZ, hDlg);
    AddSpin(m_spinRedundanz, IDC_SPIN_REDUNDANZ);
    AddSpin(m_spinMinChar, IDC_SPIN_MINCHAR);
    AddSpin(m_spinMaxChar, IDC_SPIN_MAXCHAR);
    m_editMinChar.SubclassDlgItem(IDC_MINCHAR, hDlg);
    m_editMaxChar.SubclassDlgItem(IDC_MAXCHAR, hDlg);
}

void CLesenPage::OnCommand(unsigned nID, unsigned nCode) {
    if (nID == IDC_REDUNDANZ && nCode == EN_CHANGE)
        EnableGenauRadios();
    else if (nID == IDC_FILTERDOPPELTE && nCode == BN_CLICKED)
        EnableFilterControls();
}

void CLesenPage::UpdateData(bool bSaveAndValidate) {
    DDX_Check(IDC_FILTERDOPPELTE, m_bFilterDoppelte, bSaveAndValidate);
    if (bSaveAndValidate) {
        m_nRedGenau = GetCheck(IDC_GENAU) ? 0 : GetCheck(IDC_MINDESTENS) ? 1 : -1;
    } else {
        SetCheck(IDC_GENAU, m_nRedGenau == 0);
        SetCheck(IDC_MINDESTENS, m_nRedGenau == 1);
    }
}

void CLesenPage::EnableGenauRadios() {
    if (!m_editRedundanz.GetSafeHwnd())
        return;
    const bool bEnable = m_editRedundanz.GetText() != "1";
    EnableItem(IDC_GENAU, bEnable);
    EnableItem(IDC_MINDESTENS, bEnable);
}

void CLesenPage::EnableFilterControls() {
    UpdateData(true);
    const bool bEnable = m_bFilterDoppelte == 0;
    for (unsigned nID : {IDC_REDUNDANZ, IDC_DOPPEL, IDC_GENAU, IDC_MINDESTENS})
        EnableItem(nID, bEnable);
    if (bEnable)
        EnableGenauRadios();
}

bool CLesenPage::OnApply() {
    CRegSkarn reg;
    const int64_t nMax = TextToInt64(m_editMaxChar.GetText());
    const int64_t nMin = TextToInt64(m_editMinChar.GetText());
    if (LengthsContradict(nMin, nMax)) {
        ShowMessageBox(GetSafeHwnd(), kLengthRefusal, kSheetTitle, MessageIcon::Warning);
        return false;
    }
    reg.SetMaxChar(static_cast<uint32_t>(nMax));
    reg.SetMinChar(static_cast<uint32_t>(nMin));
    if (const auto strTermChar = TermCharValue(GetCurSel(IDC_TERMCHAR)))
        reg.SetTermChar(*strTermChar);
    reg.SetRedundanz(FieldNumber(m_editRedundanz));
    reg.SetDoppel(FieldNumber(m_editDoppel));
    UpdateData(true);
    reg.SetFilterDoppelte(m_bFilterDoppelte);
    reg.SetRedGenau(static_cast<uint32_t>(m_nRedGenau));
    return true;
}
