#pragma once
// Tab 1, "&Port", on Win32: the port, the line settings, the three flow controls and auto-connect.
// It writes its nine settings on OK and never refuses. Only a selected list entry counts, never text
// typed into a list's edit field; a list without a selection leaves its setting as it is (the port
// then stores 0). On Windows the entries COM1 to COM40 are the ports themselves, each named with the
// device the system has behind it now ("COM3 - VCP0, FTDI USB Serial Port (A50285BI)", "COM4 - no
// device").

#include "ui/win32/propertypage_win32.h"

class CComPage : public CPropertyPage {
public:
    explicit CComPage(Language language);

    // Check boxes into the members (bSaveAndValidate) or the members into the check boxes.
    void UpdateData(bool bSaveAndValidate);
    bool OnApply() override;
    void OnOK();

    uint32_t m_bDtrDsr = 0;
    uint32_t m_bRtsCts = 0;
    uint32_t m_bXonXoff = 0;
    uint32_t m_bAutoConnect = 0;

protected:
    void OnInitDialog() override;
};
