#pragma once
// Tab 1, "&Port": the port, the line settings, the three flow controls and auto-connect (its behaviour,
// the port list's device names included: CComPageLogic). The field shows the start of the selected
// entry, its number, however long the device's name.

#include <vector>

#include "platform/commportnames.h"
#include "ui/qt/propertypage.h"
#include "ui/sheetpages.h"

class CComPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CComPage(Language language, QWidget* pParent = nullptr);

    bool OnApply() override { return m_logic.OnApply(); }
    // The port list's entries, COM1 first: what each number stands for (the system's now, unless set).
    void SetPortEntries(std::vector<CommPortEntry> entries);
    const std::vector<CommPortEntry>& PortEntries() const { return m_logic.PortEntries(); }

    CComPageLogic m_logic{*this};

private:
    void ShowPortStart();
};
