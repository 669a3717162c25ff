#pragma once
// Tab 1, "&Port": the port, the line settings, the three flow controls and auto-connect. It writes its
// nine settings on OK and never refuses. Only a selected list entry counts, never text typed into a
// list's edit field; a list without a selection leaves its setting as it is (the port then stores 0).

#include "settings_ui/propertypage.h"

class CComPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CComPage(Language language, QWidget* pParent = nullptr);

    // Check boxes into the members (bSaveAndValidate) or the members into the check boxes.
    void UpdateData(bool bSaveAndValidate);
    bool OnApply() override;
    void OnOK();

    uint32_t m_bDtrDsr = 0;
    uint32_t m_bRtsCts = 0;
    uint32_t m_bXonXoff = 0;
    uint32_t m_bAutoConnect = 0;
};
