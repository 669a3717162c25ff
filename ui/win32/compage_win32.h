#pragma once
// Tab 1, "&Port", on Win32: the port, the line settings, the three flow controls and auto-connect (its
// behaviour, the port list's device names included: CComPageLogic). On Windows the entries COM1 to
// COM40 are the ports themselves, each named with the device the system has behind it now ("COM3 -
// VCP0, FTDI USB Serial Port (A50285BI)", "COM4 - no device").

#include "ui/sheetpages.h"
#include "ui/win32/propertypage_win32.h"

class CComPage : public CPropertyPage {
public:
    explicit CComPage(Language language);

    bool OnApply() override { return m_logic.OnApply(); }

    CComPageLogic m_logic{*this};

protected:
    void OnInitDialog() override;
};
