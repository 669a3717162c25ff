#pragma once
// Tab 2, "&Save", on Win32: the character delivered after each record (its behaviour:
// CForwardPageLogic).

#include "ui/sheetpages.h"
#include "ui/win32/propertypage_win32.h"

class CForwardPage : public CPropertyPage {
public:
    explicit CForwardPage(Language language);

    bool OnApply() override { return m_logic.OnApply(); }

    CForwardPageLogic m_logic{*this};
};
