#include "ui/win32/compage_win32.h"

#include <algorithm>
#include <cstdlib>

#include "platform/commportnames.h"
#include "resources/resourceids.h"
#include "resources/widetext_win32.h"
#include "settings/regskarn.h"
#include "ui/portdevicetext.h"
#include "ui/sheetentries.h"

CComPage::CComPage(Language language) : CPropertyPage(IDD_COM_PAGE, language) {}

void CComPage::OnInitDialog() {
    const HWND hPort = GetDlgItem(IDC_PORT);
    const int nCount = static_cast<int>(::SendMessageW(hPort, CB_GETCOUNT, 0, 0));
    const std::vector<CommPortEntry> entries = ListCommPorts(static_cast<unsigned>(std::max(nCount, 0)));
    // The open list shows every entry whole, however narrow the field.
    const HDC hDC = ::GetDC(hPort);
    const HGDIOBJ hOldFont =
        ::SelectObject(hDC, reinterpret_cast<HFONT>(::SendMessageW(hPort, WM_GETFONT, 0, 0)));
    int nWidest = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::wstring strText = WidenUtf8(PortEntryText(entries[i], m_language));
        ::SendMessageW(hPort, CB_DELETESTRING, i, 0);
        ::SendMessageW(hPort, CB_INSERTSTRING, i, reinterpret_cast<LPARAM>(strText.c_str()));
        SIZE size{};
        if (::GetTextExtentPoint32W(hDC, strText.c_str(), static_cast<int>(strText.size()), &size))
            nWidest = std::max(nWidest, static_cast<int>(size.cx));
    }
    ::SelectObject(hDC, hOldFont);
    ::ReleaseDC(hPort, hDC);
    ::SendMessageW(hPort, CB_SETDROPPEDWIDTH,
                   static_cast<WPARAM>(nWidest + ::GetSystemMetrics(SM_CXVSCROLL) + 8), 0);
}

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
