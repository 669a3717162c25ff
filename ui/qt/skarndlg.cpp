#include "ui/qt/skarndlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

#include "ui/qt/aboutdlg.h"
#include "ui/qt/dialogunits.h"
#include "ui/qt/icons.h"
#include "ui/portdevicetext.h"
#include "ui/portopenerror.h"
#include "ui/settingsnotice.h"
#include "ui/statustext.h"
#include "engine/codepage.h"
#include "platform/commportnames.h"
#include "platform/messagebox.h"
#include "platform/uilanguage.h"
#include "resources/resourceids.h"
#include "ui/qt/optionensheet.h"

namespace {

constexpr const char* kCaption = "Skarn";

}  // namespace

CSkarnDlg::CSkarnDlg(QWidget* pParent)
    : QDialog(pParent), m_hAppIcon(LoadIcon(IDR_MAINFRAME)), m_language(CurrentUiLanguage()) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setFont(CDialogUnits::DialogFont());
    CreateControls();
    m_pTray = new QSystemTrayIcon(this);
    connect(m_pTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
            OnTrayNotify(reason == QSystemTrayIcon::Trigger);
    });
}

CSkarnDlg::~CSkarnDlg() = default;

void CSkarnDlg::CreateControls() {
    const DialogData& dialog = GetDialogData(IDD_SKARN_DIALOG);
    m_strCaption = QString::fromUtf8(dialog.caption.Get(m_language));
    setWindowTitle(m_strCaption);
    m_pMenuBar = new QMenuBar(this);
    BuildMenuBar(m_pMenuBar, GetMenuData(IDR_MAINMENU), m_language, m_actions);
    connect(m_pMenuBar, &QMenuBar::triggered, this,
            [this](QAction* pAction) { OnCommand(pAction->data().toUInt()); });

    const CDialogUnits units(font());
    m_pClient = new QWidget(this);
    for (const ControlData& control : dialog.controls) {
        const QRect rect = units.Rect(control.x, control.y, control.cx, control.cy);
        if (control.nID == IDC_DATA) {
            m_editData = new CRecordView(m_pClient);
            m_editData->setGeometry(rect);
        } else if (control.nID == IDC_LINE) {
            m_pLine = new QFrame(m_pClient);
            m_pLine->setFrameStyle(QFrame::Box | QFrame::Sunken);
            m_pLine->setGeometry(rect.x(), rect.y(), rect.width(), std::max(1, rect.height()));
        }
    }
    const int nMenuHeight = m_pMenuBar->sizeHint().height();
    resize(units.X(dialog.cx), units.Y(dialog.cy) + nMenuHeight);
}

bool CSkarnDlg::OnInitDialog() {
    // The window manager owns the system menu on this desktop; the About box is reached through
    // "&Info...", which opens the same box as the About item would.
    setWindowIcon(m_hAppIcon);
    if (!m_Serial.Init(this))
        ShowBox("Error: SkarnSerial_Init", "", MessageIcon::None);
    uint32_t dwAutoConnect = 0;
    m_Reg.GetAutoConnect(dwAutoConnect);
    if (dwAutoConnect)
        OnConnect();
    ShowSettingsNotices(this, {}, false);
    return true;
}

void CSkarnDlg::OnCommand(unsigned nID) {
    if (QWidget* pTop = TopModalWindow()) {
        // A menu that was open before the modal window: only the close path and Open are carried out,
        // the one after the modal windows, the other by bringing them forward.
        if (nID == ID_TRAY_EXIT || nID == ID_ACTION_EXIT)
            close();
        else if (nID == ID_TRAY_OPEN)
            BringForward(pTop);
        return;
    }
    switch (nID) {
        case ID_TRAY_EXIT:
        case ID_ACTION_EXIT:
            close();
            break;
        case ID_TRAY_OPEN:
            OnTrayOpen();
            break;
        case ID_SETTINGS:
        case ID_TRAY_SETTINGS:
            OnSettings();
            break;
        case ID_INFO:
            OnInfo();
            break;
        case ID_ACTION_CONNECT:
        case ID_TRAY_CONNECT:
            OnConnect();
            break;
        case ID_ACTION_DISCONNECT:
        case ID_TRAY_DISCONNECT:
            OnDisconnect();
            break;
        case ID_ACTION_CLEARWINDOW:
            OnClearWindow();
            break;
        default:
            break;
    }
}

void CSkarnDlg::OnSysCommand(unsigned nID) {
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        if (!TopModalWindow())
            OnInfo();
    } else if (nID == SC_MINIMIZE) {
        HideToTray();
    } else if (nID == SC_RESTORE) {
        ShowFromTray();
    }
}

void CSkarnDlg::OnConnect() {
    if (!m_Serial.Connect()) {
        std::string strText = ::LoadString(IDS_OPEN_FAILED, m_language);
        const std::string strCause = PortOpenErrorText(m_Serial.GetOpenError(), m_language);
        if (!strCause.empty())
            strText += "\n" + strCause;
        ShowBox(strText, kCaption, MessageIcon::Warning);
        return;
    }
    ShowStatus();
}

void CSkarnDlg::OnDisconnect() {
    if (!m_Serial.Disconnect()) {
        ShowBox(::LoadString(IDS_CLOSE_FAILED, m_language), kCaption, MessageIcon::Warning);
        return;
    }
    ShowStatus();
}

void CSkarnDlg::OnSettings() {
    COptionenSheet sheet(this);
    RunModal([&] { sheet.exec(); });  // the next connect takes whatever it stored
}

void CSkarnDlg::OnInfo() {
    CAboutDlg dlg(this);
    RunModal([&] { dlg.exec(); });
}

template <typename Fn>
void CSkarnDlg::RunModal(Fn fn) {
    ++m_nModal;
    fn();
    --m_nModal;
    // A close request came meanwhile: the last loop gone, the close path runs.
    if (m_bCloseWanted && m_nModal == 0)
        close();
}

void CSkarnDlg::ShowBox(const std::string& strText, const std::string& strCaption, MessageIcon icon) {
    RunModal([&] { ShowMessageBox(this, strText, strCaption, icon); });
}

QWidget* CSkarnDlg::TopModalWindow() {
    QWidget* pTop = QApplication::activeModalWidget();
    return pTop && pTop->isVisible() ? pTop : nullptr;
}

void CSkarnDlg::BringForward(QWidget* pWindow) {
    pWindow->raise();
    pWindow->activateWindow();
}

void CSkarnDlg::OnClearWindow() {
    m_editData->Clear();
}

void CSkarnDlg::OnTrayOpen() {
    ShowFromTray();
}

void CSkarnDlg::OnTrayNotify(bool bLeftButton) {
    if (QWidget* pTop = TopModalWindow()) {
        BringForward(pTop);  // no menu, and the window stays where it is
        return;
    }
    if (bLeftButton) {
        ShowFromTray();
        return;
    }
    // The menu lives until it closes; the chosen command runs once the menu and the mouse press that
    // opened it are done with.
    QMenu* pMenu = LoadTrayMenu().release();
    pMenu->setAttribute(Qt::WA_DeleteOnClose);
    connect(pMenu, &QMenu::triggered, this, [this](QAction* pChosen) {
        const unsigned nID = pChosen->data().toUInt();
        QTimer::singleShot(0, this, [this, nID] { OnCommand(nID); });
    });
    pMenu->popup(QCursor::pos());
}

std::unique_ptr<QMenu> CSkarnDlg::LoadTrayMenu() {
    auto pMenu = std::make_unique<QMenu>();
    MenuActions actions;
    BuildPopup(pMenu.get(), GetMenuData(IDR_TRAYMENU).items.front(), m_language, actions);
    if (IsConnected()) {
        actions[ID_TRAY_CONNECT]->setEnabled(false);
        actions[ID_TRAY_DISCONNECT]->setEnabled(true);
        actions[ID_TRAY_SETTINGS]->setEnabled(false);
    }
    return pMenu;
}

std::string CSkarnDlg::GetStatusText() {
    ConnectionStatus status;
    m_Reg.GetPort(status.dwPort);
    status.bConnected = IsConnected();
    status.bLost = status.bConnected && m_Serial.IsLost();
    if (status.bConnected && !status.bLost) {
        const SerialDeviceInfo device = DescribeSerialDevice(m_Serial.DevicePath());
        if (!device.strNode.empty())
            status.strDevice = SerialDeviceText(device);
    }
    return StatusText(status, m_language);
}

void CSkarnDlg::ShowStatus() {
    const std::string strStatus = GetStatusText();
    setWindowTitle(IsConnected() ? m_strCaption + " - " + QString::fromStdString(strStatus) : m_strCaption);
    NotifyTray(NIM_MODIFY, strStatus);
}

unsigned CSkarnDlg::TrayIconId() const {
    return IsConnected() && m_Serial.IsLost() ? IDI_TRAY_LOST : IDI_TRAY;
}

bool CSkarnDlg::NotifyTray(TrayMessage message, const std::string& strTip) {
    const QString tip = QString::fromStdString(strTip).left(127);
    switch (message) {
        case NIM_ADD:
            m_pTray->setIcon(LoadIcon(TrayIconId()));
            m_pTray->setToolTip(tip);
            m_pTray->show();
            return true;
        case NIM_MODIFY:
            if (!m_pTray->isVisible())
                return false;  // no icon: nothing to change
            m_pTray->setIcon(LoadIcon(TrayIconId()));
            m_pTray->setToolTip(tip);
            return true;
        case NIM_DELETE: {
            const bool bExisted = m_pTray->isVisible();
            m_pTray->hide();
            return bExisted;
        }
    }
    return false;
}

void CSkarnDlg::ReaderStateChanged(bool bLost) {
    QMetaObject::invokeMethod(
        this, [this, bLost] { OnReaderState(bLost); }, Qt::QueuedConnection);
}

void CSkarnDlg::OnReaderState(bool bLost) {
    ShowStatus();
    if (!bLost || !IsConnected() || !m_Serial.IsLost())
        return;  // told once, when it goes (and is still away); its return shows in the status
    const std::string strText = GetStatusText();
    if (m_pTray->isVisible() && QSystemTrayIcon::supportsMessages()) {
        m_pTray->showMessage(kCaption, QString::fromStdString(strText), QSystemTrayIcon::Warning);
    } else {
        ShowNoticeLine(strText);
    }
}

// A line of the program's own in the text area, set apart from the records.
void CSkarnDlg::ShowNoticeLine(const std::string& strText) {
    m_editData->AppendLine(QString::fromStdString("*** " + strText + " ***"));
}

void CSkarnDlg::HideToTray() {
    // Without a notification area a hidden window could not be brought back: it minimizes instead.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        showMinimized();
        return;
    }
    hide();
    NotifyTray(NIM_ADD, GetStatusText());
}

void CSkarnDlg::ShowFromTray() {
    NotifyTray(NIM_DELETE, "");
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    activateWindow();
    m_editData->setFocus();
}

void CSkarnDlg::EnableMenuItem(unsigned nID, bool bEnable) {
    if (QAction* pAction = Action(nID))
        pAction->setEnabled(bEnable);
}

QAction* CSkarnDlg::Action(unsigned nID) const {
    const auto it = m_actions.find(nID);
    return it == m_actions.end() ? nullptr : it->second;
}

void CSkarnDlg::MessageBox(const std::string& strText, const std::string& strCaption, BoxIcon icon) {
    const MessageIcon boxIcon = icon == kIconWarning ? MessageIcon::Warning : MessageIcon::None;
    if (thread() == QThread::currentThread()) {
        ShowBox(strText, strCaption, boxIcon);
        return;
    }
    // From the reception thread: shown by the window's thread, without waiting for it.
    QMetaObject::invokeMethod(
        this, [this, strText, strCaption, boxIcon] { ShowBox(strText, strCaption, boxIcon); },
        Qt::QueuedConnection);
}

void CSkarnDlg::Notice(const std::string& strText, const std::string& strCaption, BoxIcon icon) {
    const MessageIcon boxIcon = icon == kIconWarning ? MessageIcon::Warning : MessageIcon::None;
    QMetaObject::invokeMethod(
        this, [this, strText, strCaption, boxIcon] { ShowNoticeBox(this, strText, strCaption, boxIcon); },
        Qt::AutoConnection);
}

std::string CSkarnDlg::LoadString(unsigned nID) {
    return ::LoadString(nID, m_language);
}

void CSkarnDlg::AppendRecordLine(const std::string& strRecord) {
    m_editData->QueueRecord(strRecord);
}

void CSkarnDlg::closeEvent(QCloseEvent* pEvent) {
    // The modal windows run in loops on this thread's stack, inside calls of this window's: they end
    // first, top first, as Cancel ends them; the last loop to return asks for the close again.
    for (QWidget* pTop = TopModalWindow(); pTop && pTop != this; pTop = TopModalWindow()) {
        if (!pTop->close())
            break;
    }
    if (m_nModal > 0) {
        m_bCloseWanted = true;
        pEvent->ignore();
        return;
    }
    m_bCloseWanted = false;
    NotifyTray(NIM_DELETE, "");
    if (IsConnected())
        m_Serial.Disconnect();
    // Records the log file could not take go to a file of the user's; the user who ended the program
    // is told where before it goes.
    if (const std::string strText = m_Serial.SaveKeptRecords(); !strText.empty() && !m_bEndingBySignal)
        ShowBox(strText, kCaption, MessageIcon::Warning);
    pEvent->accept();
    QDialog::closeEvent(pEvent);
    emit Closed();
}

void CSkarnDlg::keyPressEvent(QKeyEvent* pEvent) {
    switch (pEvent->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            pEvent->accept();
            return;  // the window ends only by the close path
        default:
            QDialog::keyPressEvent(pEvent);
    }
}

void CSkarnDlg::changeEvent(QEvent* pEvent) {
    QDialog::changeEvent(pEvent);
    if (pEvent->type() == QEvent::WindowStateChange && isMinimized() &&
        QSystemTrayIcon::isSystemTrayAvailable()) {
        // The window goes into the tray instead of being minimized.
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            OnSysCommand(SC_MINIMIZE);
        });
    }
}

void CSkarnDlg::resizeEvent(QResizeEvent* pEvent) {
    QDialog::resizeEvent(pEvent);
    const int nMenuHeight = m_pMenuBar->sizeHint().height();
    m_pMenuBar->setGeometry(0, 0, width(), nMenuHeight);
    m_pClient->setGeometry(0, nMenuHeight, width(), height() - nMenuHeight);
    OnSize(isMinimized(), m_pClient->width(), m_pClient->height());
}

// The right and bottom edges of the text area, and the right edge of the line, follow the window's
// outer edges, 4 pixels inside them but never beyond the client area (a frame wider than 4 pixels
// would hide the scroll bars' edges); their left and top edges stay.
//
// The outer edges are the client area's size and the frame's width on the right and below, never a
// place on the screen: a window manager that maximizes or resizes the window moves it too, and the
// window's place that the display server tells at once can be a step ahead of the size this event
// brings (or behind it), which put the edges off by the distance moved.
void CSkarnDlg::OnSize(bool bMinimized, int cx, int cy) {
    if (bMinimized)
        return;
    if (cx != m_nLastWidth || cy != m_nLastHeight) {
        const QRect outer = frameGeometry(), inner = geometry();
        const int nRight = std::min(cx, cx + (outer.right() - inner.right()) - 4);
        const int nBottom = std::min(cy, cy + (outer.bottom() - inner.bottom()) - 4);
        QRect data = m_editData->geometry();
        data.setWidth(nRight - data.x());
        data.setHeight(nBottom - data.y());
        m_editData->setGeometry(data);
        QRect line = m_pLine->geometry();
        line.setWidth(nRight - line.x());
        m_pLine->setGeometry(line);
    }
    m_nLastWidth = cx;
    m_nLastHeight = cy;
}
