#include "ui/win32/skarndlg_win32.h"

#include <shellapi.h>

#include <functional>

#include "ui/win32/aboutdlg_win32.h"
#include "ui/win32/dialogtemplate_win32.h"
#include "ui/win32/menu_win32.h"
#include "ui/portopenerror.h"
#include "ui/statustext.h"
#include "platform/messagebox.h"
#include "resources/widetext_win32.h"
#include "ui/win32/optionensheet_win32.h"

namespace {

constexpr const char* kCaption = "Skarn";
// Calls wait in the window's queue of calls: the window runs them all.
constexpr UINT kCallMessage = WM_APP + 2;

MessageIcon BoxIconOf(CSkarnOwner::BoxIcon icon) {
    return icon == CSkarnOwner::kIconWarning ? MessageIcon::Warning : MessageIcon::None;
}

HICON LoadIconSized(unsigned nID, int nMetricX, int nMetricY) {
    return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(nID), IMAGE_ICON,
                                           ::GetSystemMetrics(nMetricX), ::GetSystemMetrics(nMetricY), 0));
}

}  // namespace

CSkarnDlg::CSkarnDlg(Language language)
    : m_hAppIcon(LoadIconSized(IDR_MAINFRAME, SM_CXICON, SM_CYICON)),
      m_hSmallIcon(LoadIconSized(IDR_MAINFRAME, SM_CXSMICON, SM_CYSMICON)),
      m_language(language),
      m_dwThreadId(::GetCurrentThreadId()),
      m_hClosed(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CSkarnDlg::~CSkarnDlg() {
    if (m_hWnd)
        ::DestroyWindow(m_hWnd);
    for (HICON hIcon : {m_hAppIcon, m_hSmallIcon}) {
        if (hIcon)
            ::DestroyIcon(hIcon);
    }
    ::CloseHandle(m_hClosed);
}

bool CSkarnDlg::Create() {
    const DialogData& data = GetDialogData(IDD_SKARN_DIALOG);
    m_strCaption = WidenUtf8(data.caption.Get(m_language));
    const CDialogTemplate dialogTemplate(
        data, m_language,
        DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
        WS_EX_APPWINDOW);
    m_hWnd = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), dialogTemplate.Get(), nullptr,
                                          &CSkarnDlg::DialogProc, reinterpret_cast<LPARAM>(this));
    return m_hWnd != nullptr;
}

void CSkarnDlg::Show(int nCmdShow) {
    // Started minimized (a shortcut or an autostart entry may ask for it): straight into the tray, or
    // minimized as asked where there is no tray.
    const bool bMinimized =
        nCmdShow == SW_SHOWMINNOACTIVE || nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED;
    if (bMinimized) {
        if (!HideToTray())
            ::ShowWindow(m_hWnd, nCmdShow);
        return;
    }
    ::ShowWindow(m_hWnd, nCmdShow);
    ::SetForegroundWindow(m_hWnd);
    m_editData.OnShown();
}

bool CSkarnDlg::PreTranslateMessage(MSG& msg) {
    if (!m_hWnd || (msg.hwnd != m_hWnd && !::IsChild(m_hWnd, msg.hwnd)))
        return false;
    const bool bKey = msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR;
    if (bKey && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE))
        return true;
    return ::IsDialogMessageW(m_hWnd, &msg);
}

INT_PTR CALLBACK CSkarnDlg::DialogProc(HWND hDlg, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    if (nMsg == WM_INITDIALOG) {
        auto* pDlg = reinterpret_cast<CSkarnDlg*>(lParam);
        ::SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
        pDlg->m_hWnd = hDlg;
        return pDlg->OnInitDialog();
    }
    auto* pDlg = reinterpret_cast<CSkarnDlg*>(::GetWindowLongPtrW(hDlg, DWLP_USER));
    if (!pDlg)
        return FALSE;
    return pDlg->HandleMessage(nMsg, wParam, lParam);
}

// A dialog procedure answers TRUE for a message it handled; a result of its own goes in DWLP_MSGRESULT.
INT_PTR CSkarnDlg::HandleMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    auto result = [this](LRESULT lResult) {
        ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, lResult);
        return TRUE;
    };
    switch (nMsg) {
        case WM_COMMAND:
            // IDOK and IDCANCEL (Enter and Escape) are no commands of this window: it never ends on them.
            OnCommand(LOWORD(wParam));
            return TRUE;
        case WM_SYSCOMMAND:
            return OnSysCommand(static_cast<unsigned>(wParam));
        case WM_CLOSE:
            OnClose();
            return TRUE;
        case WM_QUERYENDSESSION:
            return result(TRUE);
        case WM_ENDSESSION:
            // The session ends and the process with it once this returns: the close path runs now, its
            // essential part at least when a modal window is still to end.
            if (wParam) {
                m_bSessionEnding = true;  // nobody is there to read a box
                StopForClose();
                OnClose();
            }
            return result(0);
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return FALSE;
        case WM_SIZE:
            OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
            return FALSE;
        case WM_TRAYNOTIFY:
            OnTrayNotify(wParam, lParam);
            return result(0);
        case WM_TIMER:
            if (wParam == CRecordView::kFrameTimer) {
                m_editData.OnFrameTimer();
                return TRUE;
            }
            return FALSE;
        case CRecordView::kWakeMessage:
            m_editData.OnWake();
            return TRUE;
        case kCallMessage:
            RunCalls();
            return TRUE;
        default:
            break;
    }
    if (nMsg == m_nTaskbarCreated && m_nTaskbarCreated != 0) {
        // Explorer started again: its notification area is new and empty. Where the icon cannot go back,
        // the window comes out of hiding, minimized.
        if (m_bInTray && !NotifyTray(NIM_ADD, GetStatusText())) {
            m_bInTray = false;
            ::ShowWindow(m_hWnd, SW_SHOWMINNOACTIVE);
        }
        return TRUE;
    }
    if (nMsg == m_nMenuStateMessage && m_nMenuStateMessage != 0)
        return result(MenuItemState(static_cast<unsigned>(wParam), lParam != 0));
    return FALSE;
}

BOOL CSkarnDlg::OnInitDialog() {
    m_hCallWnd = m_hWnd;
    m_editData.Attach(::GetDlgItem(m_hWnd, IDC_DATA), m_hWnd);
    m_nLastWidth = 0;
    m_nLastHeight = 0;
    m_nTaskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
    m_nMenuStateMessage = ::RegisterWindowMessageW(kMenuStateMessage);

    // The menu bar, with the window grown by its height so that the client area stays the template's.
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    ::SetMenu(m_hWnd, BuildMenuBar(GetMenuData(IDR_MAINMENU), m_language));
    RECT frame = client;
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)), TRUE,
                         static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)));
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    const int cx = frame.right - frame.left, cy = frame.bottom - frame.top;
    ::SetWindowPos(m_hWnd, nullptr, window.left, window.top - (cy - (window.bottom - window.top)) / 2, cx, cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);

    if (const HMENU hSysMenu = ::GetSystemMenu(m_hWnd, FALSE)) {
        const std::string strAbout = LoadString(IDS_ABOUTBOX);
        if (!strAbout.empty()) {
            ::AppendMenuW(hSysMenu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(hSysMenu, MF_STRING, IDM_ABOUTBOX, WidenUtf8(strAbout).c_str());
        }
    }
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hAppIcon));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));

    if (!m_Serial.Init(this))
        ShowBox("Error: SkarnSerial_Init", "", MessageIcon::None);
    uint32_t dwAutoConnect = 0;
    m_Reg.GetAutoConnect(dwAutoConnect);
    if (dwAutoConnect)
        OnConnect();
    ::SetFocus(m_editData.Edit());
    return FALSE;  // the focus is set
}

void CSkarnDlg::OnCommand(unsigned nID) {
    if (m_nModal > 0) {
        // A menu that was open before the modal window, or another program: only the close path and
        // Open are carried out, the one after the modal windows, the other by showing them.
        if (nID == ID_TRAY_EXIT || nID == ID_ACTION_EXIT)
            ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        else if (const HWND hTop = TopModalWindow(); hTop && nID == ID_TRAY_OPEN)
            ::SetForegroundWindow(hTop);
        return;
    }
    switch (nID) {
        case ID_TRAY_EXIT:
        case ID_ACTION_EXIT:
            ::SendMessageW(m_hWnd, WM_CLOSE, 0, 0);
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

// True when the command was handled here; false passes it on to the default handling.
bool CSkarnDlg::OnSysCommand(unsigned nID) {
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        if (m_nModal == 0)
            OnInfo();
        return true;
    }
    if ((nID & 0xFFF0) == SC_MINIMIZE)
        return HideToTray();  // the window is hidden, minimized only where there is no tray
    if (nID == SC_RESTORE && m_bInTray) {
        ShowFromTray();
        return true;
    }
    return false;
}

void CSkarnDlg::OnConnect() {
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

void CSkarnDlg::OnDisconnect() {
    if (!m_Serial.Disconnect()) {
        ShowBox(LoadString(IDS_CLOSE_FAILED), kCaption, MessageIcon::Warning);
        return;
    }
    ShowStatus();
}

void CSkarnDlg::OnSettings() {
    COptionenSheet sheet(m_hWnd, m_language);
    RunModal([&] { sheet.DoModal(); });  // the next connect takes whatever it stored
}

void CSkarnDlg::OnInfo() {
    CAboutDlg dlg(m_hWnd, m_language);
    RunModal([&] { dlg.DoModal(); });
}

template <typename Fn>
void CSkarnDlg::RunModal(Fn fn) {
    ++m_nModal;
    fn();
    --m_nModal;
    if (!m_bCloseWanted || !m_hWnd)
        return;
    // A close request came meanwhile: the next modal window ends, or, the last gone, the close path runs
    // (from the message loop, once this call has returned).
    if (m_nModal == 0)
        ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    else if (const HWND hTop = TopModalWindow())
        ::PostMessageW(hTop, WM_COMMAND, IDCANCEL, 0);
}

void CSkarnDlg::ShowBox(const std::string& strText, const std::string& strCaption, MessageIcon icon) {
    RunModal([&] { ShowMessageBox(m_hWnd, strText, strCaption, icon); });
}

HWND CSkarnDlg::TopModalWindow() const {
    struct Search {
        HWND hOwner;
        HWND hFound;
    } search{m_hWnd, nullptr};
    // Each modal window disables its owner: the one that is enabled is the last of the chain.
    ::EnumThreadWindows(
        m_dwThreadId,
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            auto* pSearch = reinterpret_cast<Search*>(lParam);
            if (hWnd == pSearch->hOwner || !::IsWindowVisible(hWnd) || !::IsWindowEnabled(hWnd))
                return TRUE;
            for (HWND hOwner = ::GetWindow(hWnd, GW_OWNER); hOwner; hOwner = ::GetWindow(hOwner, GW_OWNER)) {
                if (hOwner == pSearch->hOwner) {
                    pSearch->hFound = hWnd;
                    return FALSE;
                }
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.hFound;
}

void CSkarnDlg::OnClearWindow() {
    m_editData.Clear();
}

void CSkarnDlg::OnTrayOpen() {
    ShowFromTray();
}

void CSkarnDlg::OnTrayNotify(WPARAM wParam, LPARAM lParam) {
    if (wParam != kTrayIconId)
        return;
    if (m_nModal > 0) {
        const HWND hTop = TopModalWindow();
        if (hTop && (lParam == WM_LBUTTONDOWN || lParam == WM_RBUTTONDOWN))
            ::SetForegroundWindow(hTop);
        return;
    }
    if (lParam == WM_LBUTTONDOWN) {
        OnTrayOpen();
    } else if (lParam == WM_RBUTTONDOWN) {
        const HMENU hMenu = LoadTrayMenu();
        POINT point{};
        ::GetCursorPos(&point);
        // In the foreground (although hidden) the menu closes when the user clicks elsewhere.
        ::SetForegroundWindow(m_hWnd);
        ::TrackPopupMenu(hMenu, TPM_LEFTALIGN | TPM_LEFTBUTTON, point.x, point.y, 0, m_hWnd, nullptr);
        ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
        ::DestroyMenu(hMenu);
    }
}

HMENU CSkarnDlg::LoadTrayMenu() {
    const HMENU hMenu = BuildPopup(GetMenuData(IDR_TRAYMENU).items.front(), m_language);
    if (IsConnected()) {
        ::EnableMenuItem(hMenu, ID_TRAY_CONNECT, MF_BYCOMMAND | MF_GRAYED);
        ::EnableMenuItem(hMenu, ID_TRAY_DISCONNECT, MF_BYCOMMAND | MF_ENABLED);
        ::EnableMenuItem(hMenu, ID_TRAY_SETTINGS, MF_BYCOMMAND | MF_GRAYED);
    }
    return hMenu;
}

LRESULT CSkarnDlg::MenuItemState(unsigned nID, bool bTrayMenu) {
    if (!bTrayMenu)
        return static_cast<LRESULT>(static_cast<int>(::GetMenuState(::GetMenu(m_hWnd), nID, MF_BYCOMMAND)));
    const HMENU hMenu = LoadTrayMenu();
    const UINT nState = ::GetMenuState(hMenu, nID, MF_BYCOMMAND);
    ::DestroyMenu(hMenu);
    return static_cast<LRESULT>(static_cast<int>(nState));
}

std::string CSkarnDlg::GetStatusText() {
    ConnectionStatus status;
    m_Reg.GetPort(status.dwPort);
    status.bConnected = IsConnected();
    status.bLost = status.bConnected && m_Serial.IsLost();
    return StatusText(status, m_language);
}

void CSkarnDlg::ShowStatus() {
    const std::string strStatus = GetStatusText();
    const std::wstring strTitle = IsConnected() ? m_strCaption + L" - " + WidenUtf8(strStatus) : m_strCaption;
    ::SetWindowTextW(m_hWnd, strTitle.c_str());
    NotifyTray(NIM_MODIFY, strStatus);
}

unsigned CSkarnDlg::TrayIconId() const {
    return IsConnected() && m_Serial.IsLost() ? IDI_TRAY_LOST : IDI_TRAY;
}

BOOL CSkarnDlg::NotifyTray(DWORD dwMessage, const std::string& strTip) {
    NOTIFYICONDATAW tnd{};
    tnd.cbSize = sizeof tnd;
    tnd.hWnd = m_hWnd;
    tnd.uID = kTrayIconId;
    tnd.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    tnd.uCallbackMessage = WM_TRAYNOTIFY;
    tnd.hIcon = LoadIconSized(TrayIconId(), SM_CXSMICON, SM_CYSMICON);
    lstrcpynW(tnd.szTip, WidenUtf8(strTip).c_str(), ARRAYSIZE(tnd.szTip));
    const BOOL bResult = ::Shell_NotifyIconW(dwMessage, &tnd);
    if (tnd.hIcon)
        ::DestroyIcon(tnd.hIcon);  // the shell keeps its own copy
    return bResult;
}

bool CSkarnDlg::HideToTray() {
    // A hidden window without an icon could be ended only from the Task Manager: the icon comes first.
    if (!m_bInTray && !NotifyTray(NIM_ADD, GetStatusText()))
        return false;
    m_bInTray = true;
    ::ShowWindow(m_hWnd, SW_HIDE);
    return true;
}

void CSkarnDlg::ShowFromTray() {
    NotifyTray(NIM_DELETE, "");
    m_bInTray = false;
    // The first ShowWindow of the program may show it as it was started instead (minimized): then it
    // is restored.
    ::ShowWindow(m_hWnd, SW_SHOW);
    if (::IsIconic(m_hWnd))
        ::ShowWindow(m_hWnd, SW_RESTORE);
    ::SetForegroundWindow(m_hWnd);
    ::SetFocus(m_editData.Edit());
    m_editData.OnShown();
}

void CSkarnDlg::OnClose() {
    if (!m_hWnd)
        return;
    if (m_nModal > 0) {
        // The modal windows run in loops on this thread's stack, inside calls of this window's: they end
        // first, one after the other, as Cancel ends them; the last one to go asks for the close again.
        m_bCloseWanted = true;
        if (const HWND hTop = TopModalWindow())
            ::PostMessageW(hTop, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    StopForClose();
    if (!m_strKeptRecordsText.empty() && !m_bSessionEnding)
        ShowBox(m_strKeptRecordsText, kCaption, MessageIcon::Warning);
    const HWND hWnd = m_hWnd;
    m_hWnd = nullptr;
    ::DestroyWindow(hWnd);
}

void CSkarnDlg::StopForClose() {
    NotifyTray(NIM_DELETE, "");
    m_bInTray = false;
    if (IsConnected())
        m_Serial.Disconnect();
    // Records the log file could not take go to a file of the user's; the user is told where.
    if (std::string strText = m_Serial.SaveKeptRecords(); !strText.empty())
        m_strKeptRecordsText = std::move(strText);
    ::SetEvent(m_hClosed);
}

// The right and bottom edges of the text area, and the right edge of the line, follow the window's
// outer edges, 4 pixels inside them; their left and top edges stay.
void CSkarnDlg::OnSize(UINT nType, int cx, int cy) {
    if (nType == SIZE_MINIMIZED)
        return;
    const HWND hData = ::GetDlgItem(m_hWnd, IDC_DATA);
    if ((cx != m_nLastWidth || cy != m_nLastHeight) && hData) {
        RECT dlgRect{}, controlRect{};
        ::GetWindowRect(m_hWnd, &dlgRect);
        ::GetWindowRect(hData, &controlRect);
        controlRect.right = dlgRect.right - 4;
        controlRect.bottom = dlgRect.bottom - 4;
        ::MapWindowPoints(HWND_DESKTOP, m_hWnd, reinterpret_cast<POINT*>(&controlRect), 2);
        ::MoveWindow(hData, controlRect.left, controlRect.top, controlRect.right - controlRect.left,
                     controlRect.bottom - controlRect.top, TRUE);
        if (const HWND hLine = ::GetDlgItem(m_hWnd, IDC_LINE)) {
            ::GetWindowRect(hLine, &controlRect);
            controlRect.right = dlgRect.right - 4;
            ::MapWindowPoints(HWND_DESKTOP, m_hWnd, reinterpret_cast<POINT*>(&controlRect), 2);
            ::MoveWindow(hLine, controlRect.left, controlRect.top, controlRect.right - controlRect.left,
                         controlRect.bottom - controlRect.top, TRUE);
        }
    }
    m_nLastWidth = cx;
    m_nLastHeight = cy;
    m_editData.OnShown();  // restored from minimized: what waited comes now
}

template <typename Fn>
void CSkarnDlg::OnWindowThread(Fn fn) {
    if (::GetCurrentThreadId() == m_dwThreadId) {
        fn();
        return;
    }
    bool bWake = false;
    {
        std::lock_guard lock(m_mutexCalls);
        bWake = m_calls.empty();  // else a wake is on its way already
        m_calls.emplace_back(std::move(fn));
    }
    // When the window is gone, the calls stay in the queue until the window's object goes.
    if (bWake)
        ::PostMessageW(m_hCallWnd, kCallMessage, 0, 0);
}

void CSkarnDlg::RunCalls() {
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard lock(m_mutexCalls);
        calls.swap(m_calls);
    }
    for (const auto& call : calls)
        call();
}

std::string CSkarnDlg::LoadString(unsigned nID) {
    return ::LoadString(nID, m_language);
}

void CSkarnDlg::EnableMenuItem(unsigned nID, bool bEnable) {
    OnWindowThread([this, nID, bEnable] {
        if (m_hWnd)
            ::EnableMenuItem(::GetMenu(m_hWnd), nID, MF_BYCOMMAND | (bEnable ? MF_ENABLED : MF_GRAYED));
    });
}

void CSkarnDlg::DrawMenuBar() {
    OnWindowThread([this] {
        if (m_hWnd)
            ::DrawMenuBar(m_hWnd);
    });
}

void CSkarnDlg::MessageBox(const std::string& strText, const std::string& strCaption, BoxIcon icon) {
    // From the reception thread: shown by the window's thread, without waiting for it.
    OnWindowThread([this, strText, strCaption, icon] {
        // One box at a time: a box asked for while another is open waits until it is closed.
        m_boxes.push_back({strText, strCaption, BoxIconOf(icon)});
        if (m_bShowingBoxes)
            return;
        m_bShowingBoxes = true;
        while (!m_boxes.empty() && m_hWnd && !m_bCloseWanted) {
            const QueuedBox box = std::move(m_boxes.front());
            m_boxes.pop_front();
            ShowBox(box.strText, box.strCaption, box.icon);
        }
        m_bShowingBoxes = false;
    });
}

void CSkarnDlg::Notice(const std::string& strText, const std::string& strCaption, BoxIcon icon) {
    ShowNoticeBox(m_hWnd, strText, strCaption, BoxIconOf(icon));
}

void CSkarnDlg::AppendRecordLine(const std::string& strRecord) {
    m_editData.QueueRecord(strRecord);
}

void CSkarnDlg::ReaderStateChanged(bool bLost) {
    OnWindowThread([this, bLost] { OnReaderState(bLost); });
}

void CSkarnDlg::OnReaderState(bool bLost) {
    if (!m_hWnd)
        return;
    ShowStatus();
    if (!bLost || !IsConnected() || !m_Serial.IsLost())
        return;  // told once, when it goes (and is still away); its return shows in the status
    const std::string strText = GetStatusText();
    if (m_bInTray) {
        NOTIFYICONDATAW tnd{};
        tnd.cbSize = sizeof tnd;
        tnd.hWnd = m_hWnd;
        tnd.uID = kTrayIconId;
        tnd.uFlags = NIF_INFO;
        tnd.dwInfoFlags = NIIF_WARNING;
        lstrcpynW(tnd.szInfo, WidenUtf8(strText).c_str(), ARRAYSIZE(tnd.szInfo));
        lstrcpynW(tnd.szInfoTitle, WidenUtf8(kCaption).c_str(), ARRAYSIZE(tnd.szInfoTitle));
        ::Shell_NotifyIconW(NIM_MODIFY, &tnd);
    } else {
        m_editData.AppendLine(L"*** " + WidenUtf8(strText) + L" ***");
    }
}
