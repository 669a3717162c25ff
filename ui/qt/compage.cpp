#include "ui/qt/compage.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include "ui/portdevicetext.h"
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
    m_portEntries = std::move(entries);
    QComboBox* pPort = Combo(IDC_PORT);
    const QFontMetrics metrics(pPort->view()->font());
    int nWidest = 0;
    for (size_t i = 0; i < m_portEntries.size() && static_cast<int>(i) < pPort->count(); ++i) {
        const QString text = QString::fromStdString(PortEntryText(m_portEntries[i], m_language));
        pPort->setItemText(static_cast<int>(i), text);
        nWidest = std::max(nWidest, metrics.horizontalAdvance(text));
    }
    // The open list shows every entry whole, however narrow the field.
    pPort->view()->setMinimumWidth(nWidest + 40);
    ShowPortStart();  // the selected entry's new text
}

bool CComPage::OnApply() {
    const int nPort = Combo(IDC_PORT)->currentIndex();
    if (nPort >= 0 && static_cast<size_t>(nPort) < m_portEntries.size()) {
        const CommPortEntry& entry = m_portEntries[static_cast<size_t>(nPort)];
        if (entry.strAssigned.empty() && !entry.device.strLink.empty())
            AssignCommPort(entry.nPort, entry.device.strLink);
    }
    return m_logic.OnApply();
}
