#pragma once
// Tab 2, "&Save": the character delivered after each record (its behaviour: CForwardPageLogic).

#include "ui/qt/propertypage.h"
#include "ui/sheetpages.h"

class CForwardPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CForwardPage(Language language, QWidget* pParent = nullptr);

    bool OnApply() override { return m_logic.OnApply(); }

    CForwardPageLogic m_logic{*this};
};
