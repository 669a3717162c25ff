/*
 * Stores the choices of the port tab. OnApply only hands over to OnOK, which turns the list
 * selections into numbers, writes them through one local store object, then fetches the check
 * boxes into the members and writes those.
 */
#include "settings_ui/compage.h"

#include <QCheckBox>
#include <QComboBox>
#include <cstdlib>

#include "resources/resourceids.h"
#include "settings/regskarn.h"

CComPage::CComPage(Language language, QWidget* pParent) : CPropertyPage(IDD_COM_PAGE, language, pParent) {}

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
    // List indexes start at 0 and port numbers at 1, so index 2 stores port 3.
    reg.SetPort(static_cast<uint32_t>(Combo(IDC_PORT)->currentIndex() + 1));
    // The entry's text is the value: "9600" is stored as 9600, so entries must begin with their
    // digits.
    if (QComboBox* pBaud = Combo(IDC_BAUDRATE); pBaud->currentIndex() >= 0)
        reg.SetBaudRate(
            static_cast<uint32_t>(std::atol(pBaud->itemText(pBaud->currentIndex()).toLatin1().constData())));
    if (QComboBox* pBits = Combo(IDC_DATENBITS); pBits->currentIndex() >= 0)
        reg.SetDatenBits(
            static_cast<uint32_t>(std::atol(pBits->itemText(pBits->currentIndex()).toLatin1().constData())));
    // The parity list runs "even", "odd", "none": opposite to the codes.
    if (const int nParity = Combo(IDC_PARITY)->currentIndex(); nParity >= 0)
        reg.SetParity(static_cast<uint32_t>(2 - nParity));
    // The index is stored unchanged, so the order of this list defines the codes.
    if (const int nStopBits = Combo(IDC_STOPBITS)->currentIndex(); nStopBits >= 0)
        reg.SetStopBits(static_cast<uint32_t>(nStopBits));
    // Has to precede the writes below, which take the members, not the boxes.
    UpdateData(true);
    reg.SetDtrDsr(m_bDtrDsr);
    reg.SetRtsCts(m_bRtsCts);
    reg.SetXonXoff(m_bXonXoff);
    reg.SetAutoConnect(m_bAutoConnect);
}
