#include "ui/skarncontroller.h"

#include "platform/portopenerror.h"
#include "resources/resourceids.h"
#include "ui/settingsnotice.h"
#include "ui/statustext.h"

namespace {

constexpr const char* kCaption = "Skarn";

MessageIcon BoxIconOf(CSkarnOwner::BoxIcon icon) {
    return icon == CSkarnOwner::kIconWarning ? MessageIcon::Warning : MessageIcon::None;
}

// A text of several lines on one line of the text area, set apart from the records.
std::string NoticeLine(const std::string& strText) {
    std::string strLine;
    for (const char c : strText) {
        if (c != '\n')
            strLine += c;
        else if (!strLine.empty() && strLine.back() != ' ')
            strLine += ' ';
    }
    return "*** " + strLine + " ***";
}

}  // namespace

CSkarnController::CSkarnController(CSkarnView& view, Language language)
    : m_view(view), m_language(language) {}

void CSkarnController::Start() {
    if (!m_Serial.Init(this))
        ShowBox("Error: SkarnSerial_Init", "", MessageIcon::None);
    uint32_t dwAutoConnect = 0;
    m_Reg.GetAutoConnect(dwAutoConnect);
    if (dwAutoConnect)
        OnConnect();
    ShowSettingsNotices();
}

// Once auto-connect has run: when it connected with keystrokes on, keys may be typed into the user's
// program from now on, and no window may take the keyboard from it (on Wayland the compositor may give
// a new box the focus, whatever it asks for). The notices then take the route of the engine's.
void CSkarnController::ShowSettingsNotices() {
    uint32_t dwToWindow = 0;
    m_Reg.GetToWindow(dwToWindow);
    const std::vector<std::string> texts = SettingsTroubleNotices({}, m_language).texts;
    if (IsConnected() && dwToWindow) {
        std::string strText;
        for (const std::string& strNotice : texts)
            strText += (strText.empty() ? "" : "\n\n") + strNotice;
        if (!strText.empty())
            Tell(NoticeKind::Settings, strText, kSettingsNoticeCaption, MessageIcon::Warning);
        return;
    }
    for (const std::string& strText : texts)
        m_view.ShowNoticeBox(strText, kSettingsNoticeCaption, MessageIcon::Warning);
}

void CSkarnController::OnCommand(unsigned nID) {
    if (ModalOpen()) {
        // A menu that was open before the modal window, or another program: only the close path and
        // Open are carried out, the one after the modal windows, the other by bringing them forward.
        if (nID == ID_TRAY_EXIT || nID == ID_ACTION_EXIT)
            m_view.RequestClose(true);
        else if (nID == ID_TRAY_OPEN)
            m_view.BringModalWindowForward();
        return;
    }
    switch (nID) {
        case ID_TRAY_EXIT:
        case ID_ACTION_EXIT:
            m_view.RequestClose(false);
            break;
        case ID_TRAY_OPEN:
            m_view.ShowFromTray();
            break;
        case ID_SETTINGS:
        case ID_TRAY_SETTINGS:
            RunModal([this] { m_view.RunSettingsSheet(); });  // the next connect takes whatever it stored
            break;
        case ID_INFO:
            OnAboutCommand();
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
            m_view.ClearRecords();
            break;
        default:
            break;
    }
}

void CSkarnController::OnAboutCommand() {
    if (!ModalOpen())
        RunModal([this] { m_view.RunAboutBox(); });
}

bool CSkarnController::OnTrayPress(bool bLeftButton) {
    if (ModalOpen()) {
        m_view.BringModalWindowForward();  // no menu, and the window stays where it is
        return false;
    }
    if (bLeftButton) {
        m_view.ShowFromTray();
        return false;
    }
    return true;
}

void CSkarnController::OnConnect() {
    m_bLossTold = false;
    if (!m_Serial.Connect()) {
        std::string strText = LoadString(IDS_OPEN_FAILED);
        const std::string strCause = PortOpenErrorText(m_Serial.GetOpenError(), m_language);
        if (!strCause.empty())
            strText += "\n" + strCause;
        ShowBox(strText, kCaption, MessageIcon::Warning);
        return;
    }
    ShowStatus();
}

void CSkarnController::OnDisconnect() {
    if (!m_Serial.Disconnect()) {
        ShowBox(LoadString(IDS_CLOSE_FAILED), kCaption, MessageIcon::Warning);
        return;
    }
    ShowStatus();
}

std::string CSkarnController::StatusText() {
    ConnectionStatus status;
    m_Reg.GetPort(status.dwPort);
    status.bConnected = IsConnected();
    status.bLost = status.bConnected && m_Serial.IsLost();
    if (status.bConnected && !status.bLost)
        status.strDevice = m_view.DeviceText(m_Serial.DevicePath());
    return ::StatusText(status, m_language);
}

std::string CSkarnController::Title() {
    const std::string strCaption = GetDialogData(IDD_SKARN_DIALOG).caption.Get(m_language);
    return IsConnected() ? strCaption + " - " + StatusText() : strCaption;
}

void CSkarnController::ShowStatus() {
    m_view.SetTitle(Title());
    m_view.SetTrayIcon(TrayIconId(), StatusText());
}

unsigned CSkarnController::TrayIconId() const {
    return IsConnected() && m_Serial.IsLost() ? IDI_TRAY_LOST : IDI_TRAY;
}

std::vector<std::pair<unsigned, bool>> CSkarnController::TrayMenuStates() const {
    const bool bConnected = IsConnected();
    return {{ID_TRAY_CONNECT, !bConnected},
            {ID_TRAY_DISCONNECT, bConnected},
            {ID_TRAY_SETTINGS, !bConnected},
            {ID_TRAY_OPEN, true},
            {ID_TRAY_EXIT, true}};
}

void CSkarnController::Tell(NoticeKind kind, const std::string& strText, const std::string& strCaption,
                            MessageIcon icon) {
    const std::string& strTitle = strCaption.empty() ? std::string(kCaption) : strCaption;
    if (m_view.ShowDesktopNotification(kind, strTitle, strText))
        return;
    if (m_view.TrayIconShown() && m_view.SupportsBalloons()) {
        m_view.ShowTrayBalloon(strTitle, strText, icon);
        return;
    }
    m_view.AppendNoticeLine(NoticeLine(strText));
}

void CSkarnController::OnReaderState(bool bLost) {
    if (m_bClosed)
        return;
    ShowStatus();
    // Told once per loss, when it goes (and is still away); its return shows in the status.
    if (!IsConnected() || !m_Serial.IsLost()) {
        m_bLossTold = false;
        return;
    }
    if (bLost && !std::exchange(m_bLossTold, true))
        Tell(NoticeKind::Reader, StatusText(), kCaption, MessageIcon::Warning);
}

void CSkarnController::RunModal(const std::function<void()>& fn) {
    ++m_nModal;
    fn();
    --m_nModal;
    if (!m_bCloseWanted)
        return;
    // A close request came meanwhile: the next modal window ends, or, the last gone, the close path runs
    // once this call has returned.
    if (m_nModal == 0)
        m_view.RequestClose(true);
    else
        m_view.EndModalWindows();
}

void CSkarnController::ShowBox(const std::string& strText, const std::string& strCaption, MessageIcon icon) {
    RunModal([&] { m_view.ShowBox(strText, strCaption, icon); });
}

bool CSkarnController::RunClosePath() {
    if (m_nModal > 0) {
        // The modal windows run in loops on this thread's stack, inside calls of this window's: they end
        // first, as Cancel ends them; the last one to return asks for the close again.
        m_bCloseWanted = true;
        m_view.EndModalWindows();
        return false;
    }
    m_bCloseWanted = false;
    StopForClose();
    // The user who ended the program is told where the records went before it goes.
    if (!m_strKeptRecordsText.empty() && !m_bUnattended)
        ShowBox(std::exchange(m_strKeptRecordsText, {}), kCaption, MessageIcon::Warning);
    return true;
}

void CSkarnController::StopForClose() {
    m_bClosed = true;
    m_view.RemoveTrayIcon();
    if (IsConnected())
        m_Serial.Disconnect();
    // Records the log file could not take go to a file of the user's; the user is told where.
    if (std::string strText = m_Serial.SaveKeptRecords(); !strText.empty())
        m_strKeptRecordsText = std::move(strText);
    m_view.ClosePathStopped();
}

std::string CSkarnController::LoadString(unsigned nID) {
    return ::LoadString(nID, m_language);
}

void CSkarnController::EnableMenuItem(unsigned nID, bool bEnable) {
    m_view.OnWindowThread([this, nID, bEnable] { m_view.EnableCommand(nID, bEnable); });
}

void CSkarnController::DrawMenuBar() {
    m_view.OnWindowThread([this] { m_view.ShowMenuChanges(); });
}

void CSkarnController::MessageBox(const std::string& strText, const std::string& strCaption, BoxIcon icon) {
    // From the reception thread: shown by the window's thread, without waiting for it.
    m_view.OnWindowThread([this, strText, strCaption, icon] {
        m_boxes.push_back({strText, strCaption, BoxIconOf(icon)});
        if (!m_bShowingBoxes)
            ShowEngineBoxes();
    });
}

void CSkarnController::ShowEngineBoxes() {
    m_bShowingBoxes = true;
    while (!m_boxes.empty() && !m_bClosed && !m_bCloseWanted) {
        const QueuedBox box = std::move(m_boxes.front());
        m_boxes.erase(m_boxes.begin());
        ShowBox(box.strText, box.strCaption, box.icon);
    }
    m_bShowingBoxes = false;
}

void CSkarnController::Notice(const std::string& strText, const std::string& strCaption, BoxIcon icon) {
    m_view.OnWindowThread([this, strText, strCaption, icon] {
        if (!m_bClosed)
            Tell(NoticeKind::Other, strText, strCaption, BoxIconOf(icon));
    });
}

void CSkarnController::AppendRecordLine(const std::string& strRecord) {
    m_view.QueueRecord(strRecord);
}

void CSkarnController::ReaderStateChanged(bool bLost) {
    m_view.OnWindowThread([this, bLost] { OnReaderState(bLost); });
}
