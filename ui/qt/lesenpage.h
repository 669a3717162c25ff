#pragma once
// Tab 3, "&Read": the terminator, the minimum and maximum character counts, the redundancy, the
// double-read lock in tenths of a second, "Drop equal Data" and the exact/at-least choice of the
// redundancy, whose radio buttons are hidden but still load and store RedGenau. On OK it refuses a
// minimum above a non-zero maximum with a warning and writes nothing; otherwise it writes its seven
// settings. The number fields keep their own text valid.

#include "ui/qt/propertypage.h"
#include "ui/sheetentries.h"

class CRangeEdit;
class CSpinButtonCtrl;

class CLesenPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CLesenPage(Language language, QWidget* pParent = nullptr);

    void UpdateData(bool bSaveAndValidate);
    bool OnApply() override;
    // The hidden radio buttons are enabled unless the redundancy reads exactly "1".
    void EnableGenauRadios();
    // "Drop equal Data" disables the redundancy and double-read-lock fields and the radio buttons.
    void EnableFilterControls();

    CRangeEdit* m_editDoppel;
    CSpinButtonCtrl* m_spinDoppel;
    CRangeEdit* m_editRedundanz;
    CSpinButtonCtrl* m_spinRedundanz;
    CSpinButtonCtrl* m_spinMinChar;
    CSpinButtonCtrl* m_spinMaxChar;
    CRangeEdit* m_editMinChar;
    CRangeEdit* m_editMaxChar;
    uint32_t m_bFilterDoppelte = 0;
    int32_t m_nRedGenau = -1;
};
