#pragma once
// Tab 0, "&Received Data...": the three outputs, the log file's name and whether it is overwritten
// or appended to. The name is chosen only with "...", which stores it at once, even if the sheet is
// then cancelled; the field itself is never enabled. The chooser offers text files or all files; a name
// without a dot gets ".txt" under the first only. It writes its five settings on OK, whether or not
// saving to a file is on, and never refuses.

#include "ui/qt/propertypage.h"

class CAllgPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CAllgPage(Language language, QWidget* pParent = nullptr);

    void UpdateData(bool bSaveAndValidate);
    bool OnApply() override;
    // "...", "&Overwrite" and "Ap&pend" are enabled while "... Save to &file" is checked.
    void EnableFileControls();
    void OnBrowse();

    uint32_t m_bToThis = 0;
    uint32_t m_bToFile = 0;
    uint32_t m_bToWindow = 0;
};
