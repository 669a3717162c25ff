#pragma once
// Tab 2, "&Save", on Win32: the character delivered after each record. "RETURN" stores 13, "TAB" 9
// and "<keines>" 0; without a selected entry the setting stays as it is. It never refuses.

#include "ui/win32/propertypage_win32.h"

class CForwardPage : public CPropertyPage {
public:
    explicit CForwardPage(Language language);

    bool OnApply() override;
};
