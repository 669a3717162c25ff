#pragma once
// Tab 0, "&Received Data...", on Win32: the three outputs, the log file's name and whether it is
// overwritten or appended to (its behaviour: CAllgPageLogic).

#include "ui/sheetpages.h"
#include "ui/win32/propertypage_win32.h"

class CAllgPage : public CPropertyPage {
public:
    explicit CAllgPage(Language language);

    bool OnApply() override { return m_logic.OnApply(); }

    CAllgPageLogic m_logic{*this};

protected:
    void OnCommand(unsigned nID, ControlEvent event) override { m_logic.OnCommand(nID, event); }
};
