#pragma once
// Tab 1, "&Port": the port, the line settings, the three flow controls and auto-connect. It writes its
// nine settings on OK and never refuses. Only a selected list entry counts, never text typed into a
// list's edit field; a list without a selection leaves its setting as it is (the port then stores 0).
//
// Each number of the port list shows the device it stands for now ("COM2 - ttyUSB0, FT232R USB UART
// (A50285BI)"), or that there is none; the stored value is still the number. A number chosen for a
// detected device that has a by-id link is assigned that link in the Ports key on OK, so that it
// keeps naming that reader in any USB socket. The field shows the start of the selected entry, its
// number, however long the device's name.

#include <vector>

#include "platform/commportnames.h"
#include "ui/qt/propertypage.h"
#include "ui/sheetpages.h"

class CComPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CComPage(Language language, QWidget* pParent = nullptr);

    bool OnApply() override;
    // The port list's entries, COM1 first: what each number stands for (the system's now, unless set).
    void SetPortEntries(std::vector<CommPortEntry> entries);
    const std::vector<CommPortEntry>& PortEntries() const { return m_portEntries; }

    CComPageLogic m_logic{*this};

private:
    void ShowPortStart();

    std::vector<CommPortEntry> m_portEntries;
};
