#include "ui/qt/compage.h"

#include <QComboBox>
#include <QLineEdit>

#include "resources/resourceids.h"

CComPage::CComPage(Language language, QWidget* pParent) : CPropertyPage(IDD_COM_PAGE, language, pParent) {
    QComboBox* pPort = Combo(IDC_PORT);
    // An entry is longer than the field: it shows its start, the port's number, not its end.
    connect(pPort, &QComboBox::currentIndexChanged, this, &CComPage::ShowPortStart);
    SetPortEntries(ListCommPorts(static_cast<unsigned>(pPort->count())));
}

void CComPage::ShowPortStart() {
    if (QLineEdit* pEdit = Combo(IDC_PORT)->lineEdit())
        pEdit->setCursorPosition(0);
}

void CComPage::SetPortEntries(std::vector<CommPortEntry> entries) {
    m_logic.SetPortEntries(std::move(entries), m_language);
    ShowPortStart();  // the selected entry's new text
}
