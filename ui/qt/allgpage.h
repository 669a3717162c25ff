#pragma once
// Tab 0, "&Received Data...": the three outputs, the log file's name and whether it is overwritten
// or appended to (its behaviour: CAllgPageLogic).

#include "ui/qt/propertypage.h"
#include "ui/sheetpages.h"

class CAllgPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CAllgPage(Language language, QWidget* pParent = nullptr);

    void OnCommand(unsigned nID, ControlEvent event) override { m_logic.OnCommand(nID, event); }
    bool OnApply() override { return m_logic.OnApply(); }

    CAllgPageLogic m_logic{*this};
};
