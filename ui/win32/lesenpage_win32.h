#pragma once
// Tab 3, "&Read", on Win32: the terminator, the character counts, the redundancy, the double-read
// lock and "Drop equal Data" (its behaviour: CLesenPageLogic). The number fields keep their own text
// valid; their arrows step them.

#include "ui/sheetpages.h"
#include "ui/win32/propertypage_win32.h"
#include "ui/win32/rangeedit_win32.h"
#include "ui/win32/spinbuttonctrl_win32.h"

class CLesenPage : public CPropertyPage {
public:
    explicit CLesenPage(Language language);

    bool OnApply() override { return m_logic.OnApply(); }

    CRangeEdit m_editDoppel;
    CSpinButtonCtrl m_spinDoppel;
    CRangeEdit m_editRedundanz;
    CSpinButtonCtrl m_spinRedundanz;
    CSpinButtonCtrl m_spinMinChar;
    CSpinButtonCtrl m_spinMaxChar;
    CRangeEdit m_editMinChar;
    CRangeEdit m_editMaxChar;
    CLesenPageLogic m_logic{*this};

protected:
    void OnInitDialog() override;
    void OnCommand(unsigned nID, ControlEvent event) override { m_logic.OnCommand(nID, event); }
};
