#pragma once
// Tab 2, "&Save": the character delivered after each record. "RETURN" stores 13, "TAB" 9 and
// "<keines>" 0; without a selected entry the setting stays as it is. It never refuses.

#include "ui/qt/propertypage.h"

class CForwardPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CForwardPage(Language language, QWidget* pParent = nullptr);

    bool OnApply() override;
};
