#include "ui/qt/optionensheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/settingsnotice.h"
#include "platform/linux/dialogframe_qt.h"
#include "settings/registryhive.h"
#include "platform/uilanguage.h"
#include "resources/resourceids.h"
#include "settings/regskarn.h"
#include "ui/qt/rangeedit.h"
#include "ui/sheetentries.h"
#include "ui/qt/spinbuttonctrl.h"

namespace {

QString Decimal(uint32_t dwValue) {
    return QString::number(dwValue);
}

// Selects the entry whose text equals the given one; no such entry leaves none selected.
void SelectExact(QComboBox* pList, const QString& text) {
    pList->setCurrentIndex(pList->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

}  // namespace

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

// Loads the store into the pages, in this order, every range before its field's text, so that a
// stored number outside its field's range is replaced (with a beep) while it is loaded.
void COptionenSheet::OnInitDialog() {
    CRegSkarn reg;
    uint32_t dw = 0;
    std::string str;

    SetActivePage(&m_ComPage);
    reg.GetPort(dw);
    m_ComPage.Combo(IDC_PORT)->setCurrentIndex(PortEntry(dw));
    reg.GetBaudRate(dw);
    SelectExact(m_ComPage.Combo(IDC_BAUDRATE), Decimal(dw));
    reg.GetDatenBits(dw);
    SelectExact(m_ComPage.Combo(IDC_DATENBITS), Decimal(dw));
    reg.GetParity(dw);
    if (const int nParity = ParityEntry(dw); nParity >= 0)
        m_ComPage.Combo(IDC_PARITY)->setCurrentIndex(nParity);
    reg.GetStopBits(dw);
    if (const int nStopBits = StopBitsEntry(dw); nStopBits >= 0)
        m_ComPage.Combo(IDC_STOPBITS)->setCurrentIndex(nStopBits);
    reg.GetRtsCts(m_ComPage.m_bRtsCts);
    reg.GetDtrDsr(m_ComPage.m_bDtrDsr);
    reg.GetXonXoff(m_ComPage.m_bXonXoff);
    reg.GetAutoConnect(m_ComPage.m_bAutoConnect);
    m_ComPage.UpdateData(false);

    SetActivePage(&m_AllgPage);
    reg.GetToFile(m_AllgPage.m_bToFile);
    reg.GetToWindow(m_AllgPage.m_bToWindow);
    reg.GetToThis(m_AllgPage.m_bToThis);
    reg.GetToFilename(str);
    m_AllgPage.Field(IDC_FILENAME)->setText(QString::fromStdString(str));
    m_AllgPage.UpdateData(false);
    reg.GetFileOverwrite(dw);
    SetRadioCheck(m_AllgPage.Radio(IDC_OVERWRITE), dw != 0);
    SetRadioCheck(m_AllgPage.Radio(IDC_APPEND), dw == 0);
    m_AllgPage.EnableFileControls();

    SetActivePage(&m_ForwardPage);
    reg.GetForwardChar(dw);
    if (const char* pszEntry = ForwardCharEntryText(dw)) {
        QComboBox* pList = m_ForwardPage.Combo(IDC_FORWARDCHAR);
        pList->setCurrentIndex(pList->findText(QString::fromLatin1(pszEntry), Qt::MatchStartsWith));
    }

    SetActivePage(&m_LesenPage);
    reg.GetTermChar(str);
    QComboBox* pTermChar = m_LesenPage.Combo(IDC_TERMCHAR);
    if (const int nTermChar = TermCharEntry(str); nTermChar >= 0)
        pTermChar->setCurrentIndex(nTermChar);
    m_LesenPage.m_spinMinChar->SetRange(0, 999);
    m_LesenPage.m_editMinChar->SetRange(0, 999);
    m_LesenPage.m_spinMaxChar->SetRange(0, 999);
    m_LesenPage.m_editMaxChar->SetRange(0, 999);
    reg.GetMaxChar(dw);
    m_LesenPage.m_editMaxChar->setText(Decimal(dw));
    reg.GetMinChar(dw);
    m_LesenPage.m_editMinChar->setText(Decimal(dw));
    m_LesenPage.m_spinRedundanz->SetRange(1, 999);
    m_LesenPage.m_editRedundanz->SetRange(1, 999);
    reg.GetRedundanz(dw);
    m_LesenPage.m_editRedundanz->setText(Decimal(dw));
    m_LesenPage.m_spinDoppel->SetRange(0, 6000);
    m_LesenPage.m_editDoppel->SetRange(0, 6000);
    reg.GetDoppel(dw);
    m_LesenPage.m_editDoppel->setText(Decimal(dw));
    reg.GetFilterDoppelte(m_LesenPage.m_bFilterDoppelte);
    reg.GetRedGenau(dw);
    m_LesenPage.m_nRedGenau = static_cast<int32_t>(dw);
    m_LesenPage.UpdateData(false);
    m_LesenPage.EnableGenauRadios();
    m_LesenPage.EnableFilterControls();

    SetActivePage(&m_AllgPage);
}

void COptionenSheet::OnOK() {
    const HiveTrouble before = CRegistryHive::Machine()->Trouble();
    for (CPropertyPage* pPage :
         std::initializer_list<CPropertyPage*>{&m_AllgPage, &m_ComPage, &m_ForwardPage, &m_LesenPage}) {
        if (!pPage->OnApply())
            return;  // refused: the sheet stays open on the tab that was showing
    }
    // Settings that could not be saved are told, and the sheet stays open with what the user entered:
    // the cause can be mended and OK pressed again, or the sheet cancelled.
    if (ShowSettingsNotices(this, before))
        return;
    accept();
}
