#include "ui/qt/optionensheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/linux/dialogframe_qt.h"
#include "platform/uilanguage.h"
#include "settings/registryhive.h"
#include "ui/settingsnotice.h"
#include "ui/sheetentries.h"

COptionenSheet::COptionenSheet(QWidget* pParent)
    : QDialog(pParent),
      m_AllgPage(CurrentUiLanguage()),
      m_ComPage(CurrentUiLanguage()),
      m_ForwardPage(CurrentUiLanguage()),
      m_LesenPage(CurrentUiLanguage()),
      m_pTabs(new QTabWidget(this)) {
    SetDialogFrame(this);
    setWindowTitle(QString::fromUtf8(kSheetTitle));
    for (CPropertyPage* pPage :
         std::initializer_list<CPropertyPage*>{&m_AllgPage, &m_ComPage, &m_ForwardPage, &m_LesenPage}) {
        pPage->setMinimumSize(pPage->childrenRect().size() + QSize(8, 8));
        m_pTabs->addTab(pPage, pPage->Caption());
    }
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &COptionenSheet::OnOK);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setSizeConstraint(QLayout::SetFixedSize);  // a sheet has the size of its pages, as on Windows
    pLayout->addWidget(m_pTabs);
    pLayout->addWidget(pButtons);
    OnInitDialog();
}

void COptionenSheet::SetActivePage(QWidget* pPage) {
    m_pTabs->setCurrentWidget(pPage);
}

void COptionenSheet::OnInitDialog() {
    QWidget* pages[] = {&m_AllgPage, &m_ComPage, &m_ForwardPage, &m_LesenPage};
    LoadSheet(Pages(), [&](SheetPage page) { SetActivePage(pages[page]); });
}

SheetPages COptionenSheet::Pages() {
    return {m_AllgPage.m_logic, m_ComPage.m_logic, m_ForwardPage.m_logic, m_LesenPage.m_logic};
}

void COptionenSheet::OnOK() {
    const HiveTrouble before = CRegistryHive::Machine()->Trouble();
    if (!m_AllgPage.OnApply() || !m_ComPage.OnApply() || !m_ForwardPage.OnApply() || !m_LesenPage.OnApply())
        return;  // refused: the sheet stays open on the tab that was showing
    // Settings that could not be saved are told, and the sheet stays open with what the user entered:
    // the cause can be mended and OK pressed again, or the sheet cancelled.
    if (ShowSettingsNotices(this, before))
        return;
    accept();
}
