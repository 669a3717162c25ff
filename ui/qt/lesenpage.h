#pragma once
// Tab 3, "&Read": the terminator, the character counts, the redundancy, the double-read lock and
// "Drop equal Data" (its behaviour: CLesenPageLogic). The number fields keep their own text valid.

#include "ui/qt/propertypage.h"
#include "ui/sheetpages.h"

class CRangeEdit;
class CSpinButtonCtrl;

class CLesenPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CLesenPage(Language language, QWidget* pParent = nullptr);

    void OnCommand(unsigned nID, ControlEvent event) override { m_logic.OnCommand(nID, event); }
    bool OnApply() override { return m_logic.OnApply(); }

    CRangeEdit* m_editDoppel;
    CSpinButtonCtrl* m_spinDoppel;
    CRangeEdit* m_editRedundanz;
    CSpinButtonCtrl* m_spinRedundanz;
    CSpinButtonCtrl* m_spinMinChar;
    CSpinButtonCtrl* m_spinMaxChar;
    CRangeEdit* m_editMinChar;
    CRangeEdit* m_editMaxChar;
    CLesenPageLogic m_logic{*this};
};
