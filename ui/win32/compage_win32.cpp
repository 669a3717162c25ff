#include "ui/win32/compage_win32.h"

#include <cstdlib>

#include "resources/resourceids.h"
#include "settings/regskarn.h"
#include "ui/sheetentries.h"

CComPage::CComPage(Language language) : CPropertyPage(IDD_COM_PAGE, language) {}

void CComPage::UpdateData(bool bSaveAndValidate) {
    DDX_Check(IDC_DTRDSR, m_bDtrDsr, bSaveAndValidate);
    DDX_Check(IDC_RTSCTS, m_bRtsCts, bSaveAndValidate);
    DDX_Check(IDC_XONXOFF, m_bXonXoff, bSaveAndValidate);
    DDX_Check(IDC_AUTOCONNECT, m_bAutoConnect, bSaveAndValidate);
}

bool CComPage::OnApply() {
    OnOK();
    return true;
}

void CComPage::OnOK() {
    CRegSkarn reg;
    reg.SetPort(PortValue(GetCurSel(IDC_PORT)));
    if (const int nBaud = GetCurSel(IDC_BAUDRATE); nBaud >= 0)
        reg.SetBaudRate(static_cast<uint32_t>(std::atol(GetLBText(IDC_BAUDRATE, nBaud).c_str())));
    if (const int nBits = GetCurSel(IDC_DATENBITS); nBits >= 0)
        reg.SetDatenBits(static_cast<uint32_t>(std::atol(GetLBText(IDC_DATENBITS, nBits).c_str())));
    if (const auto dwParity = ParityValue(GetCurSel(IDC_PARITY)))
        reg.SetParity(*dwParity);
    if (const auto dwStopBits = StopBitsValue(GetCurSel(IDC_STOPBITS)))
        reg.SetStopBits(*dwStopBits);
    UpdateData(true);
    reg.SetDtrDsr(m_bDtrDsr);
    reg.SetRtsCts(m_bRtsCts);
    reg.SetXonXoff(m_bXonXoff);
    reg.SetAutoConnect(m_bAutoConnect);
}
