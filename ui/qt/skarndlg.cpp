#include "ui/qt/skarndlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QTimer>

#include "platform/commportnames.h"
#include "platform/messagebox.h"
#include "platform/uilanguage.h"
#include "resources/resourceids.h"
#include "ui/portdevicetext.h"
#include "ui/qt/aboutdlg.h"
#include "ui/qt/dialogunits.h"
#include "ui/qt/icons.h"
#include "ui/qt/optionensheet.h"

CSkarnDlg::CSkarnDlg(QWidget* pParent)
    : QDialog(pParent),
      m_language(CurrentUiLanguage()),
      m_controller(*this, m_language),
      m_hAppIcon(LoadIcon(IDR_MAINFRAME)) {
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
    setWindowTitle(QString::fromStdString(m_controller.Title()));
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
    m_controller.Start();
    return true;
}

void CSkarnDlg::OnSysCommand(unsigned nID) {
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        m_controller.OnAboutCommand();
    } else if (nID == SC_MINIMIZE) {
        HideToTray();
    } else if (nID == SC_RESTORE) {
        ShowFromTray();
    }
}

void CSkarnDlg::RunSettingsSheet() {
    COptionenSheet sheet(this);
    sheet.exec();
}

void CSkarnDlg::RunAboutBox() {
    CAboutDlg dlg(this);
    dlg.exec();
}

void CSkarnDlg::ShowBox(const std::string& strText, const std::string& strCaption, MessageIcon icon) {
    ShowMessageBox(this, strText, strCaption, icon);
}

void CSkarnDlg::ShowNoticeBox(const std::string& strText, const std::string& strCaption, MessageIcon icon) {
    ::ShowNoticeBox(this, strText, strCaption, icon);
}

QWidget* CSkarnDlg::TopModalWindow() {
    QWidget* pTop = QApplication::activeModalWidget();
    return pTop && pTop->isVisible() ? pTop : nullptr;
}

void CSkarnDlg::BringModalWindowForward() {
    if (QWidget* pTop = TopModalWindow()) {
        pTop->raise();
        pTop->activateWindow();
    }
}

// Closing a modal window ends its loop only once the calls on the stack above it have returned: all
// of them are closed now, top first.
void CSkarnDlg::EndModalWindows() {
    for (QWidget* pTop = TopModalWindow(); pTop && pTop != this; pTop = TopModalWindow()) {
        if (!pTop->close())
            break;
    }
}

void CSkarnDlg::RequestClose(bool /*bQueued*/) {
    close();  // a modal loop on the stack makes the close path wait for it
}

void CSkarnDlg::ClearRecords() {
    m_editData->Clear();
}

void CSkarnDlg::OnTrayNotify(bool bLeftButton) {
    if (!m_controller.OnTrayPress(bLeftButton))
        return;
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
    for (const auto& [nID, bEnable] : m_controller.TrayMenuStates())
        actions[nID]->setEnabled(bEnable);
    return pMenu;
}

std::string CSkarnDlg::DeviceText(const std::string& strPath) {
    const SerialDeviceInfo device = DescribeSerialDevice(strPath);
    return device.strNode.empty() ? std::string() : SerialDeviceText(device);
}

void CSkarnDlg::SetTitle(const std::string& strTitle) {
    setWindowTitle(QString::fromStdString(strTitle));
}

bool CSkarnDlg::TrayIconShown() const {
    return m_pTray->isVisible();
}

void CSkarnDlg::SetTrayIcon(unsigned nIconId, const std::string& strTip) {
    if (!m_pTray->isVisible())
        return;  // no icon: nothing to change
    m_pTray->setIcon(LoadIcon(nIconId));
    m_pTray->setToolTip(QString::fromStdString(strTip).left(127));
}

void CSkarnDlg::RemoveTrayIcon() {
    m_pTray->hide();
}

bool CSkarnDlg::SupportsBalloons() const {
    return QSystemTrayIcon::supportsMessages();
}

void CSkarnDlg::ShowTrayBalloon(const std::string& strTitle, const std::string& strText, MessageIcon icon) {
    m_pTray->showMessage(
        QString::fromStdString(strTitle), QString::fromStdString(strText),
        icon == MessageIcon::Warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
}

bool CSkarnDlg::ShowDesktopNotification(NoticeKind kind, const std::string& strTitle,
                                        const std::string& strText) {
    return m_notification.Show(kind, strTitle, strText, NoticeUrgency::Normal);
}

void CSkarnDlg::AppendNoticeLine(const std::string& strLine) {
    m_editData->AppendLine(QString::fromStdString(strLine));
}

void CSkarnDlg::QueueRecord(const std::string& strRecord) {
    m_editData->QueueRecord(strRecord);
}

void CSkarnDlg::OnWindowThread(std::function<void()> fn) {
    QMetaObject::invokeMethod(this, std::move(fn), Qt::AutoConnection);
}

void CSkarnDlg::HideToTray() {
    // Without a notification area a hidden window could not be brought back: it minimizes instead.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        showMinimized();
        return;
    }
    hide();
    m_pTray->setIcon(LoadIcon(m_controller.TrayIconId()));
    m_pTray->setToolTip(QString::fromStdString(m_controller.StatusText()).left(127));
    m_pTray->show();
}

void CSkarnDlg::ShowFromTray() {
    RemoveTrayIcon();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    activateWindow();
    m_editData->setFocus();
}

void CSkarnDlg::EnableCommand(unsigned nID, bool bEnable) {
    if (QAction* pAction = Action(nID))
        pAction->setEnabled(bEnable);
}

QAction* CSkarnDlg::Action(unsigned nID) const {
    const auto it = m_actions.find(nID);
    return it == m_actions.end() ? nullptr : it->second;
}

void CSkarnDlg::closeEvent(QCloseEvent* pEvent) {
    // The modal windows run in loops on this thread's stack, inside calls of this window's: they end
    // first, top first, as Cancel ends them; the last loop to return asks for the close again.
    EndModalWindows();
    if (!m_controller.RunClosePath()) {
        pEvent->ignore();
        return;
    }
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
