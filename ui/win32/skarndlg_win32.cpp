#include "ui/win32/skarndlg_win32.h"

#include <shellapi.h>

#include "platform/messagebox.h"
#include "resources/resourceids.h"
#include "resources/widetext_win32.h"
#include "ui/win32/aboutdlg_win32.h"
#include "ui/win32/dialogtemplate_win32.h"
#include "ui/win32/menu_win32.h"
#include "ui/win32/optionensheet_win32.h"

namespace {

// Calls wait in the window's queue of calls: the window runs them all.
constexpr UINT kCallMessage = WM_APP + 2;

HICON LoadIconSized(unsigned nID, int nMetricX, int nMetricY) {
    return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(nID), IMAGE_ICON,
                                           ::GetSystemMetrics(nMetricX), ::GetSystemMetrics(nMetricY), 0));
}

}  // namespace

CSkarnDlg::CSkarnDlg(Language language)
    : m_language(language),
      m_controller(*this, language),
      m_hAppIcon(LoadIconSized(IDR_MAINFRAME, SM_CXICON, SM_CYICON)),
      m_hSmallIcon(LoadIconSized(IDR_MAINFRAME, SM_CXSMICON, SM_CYSMICON)),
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
            m_controller.OnCommand(LOWORD(wParam));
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
                m_controller.SetUnattended();  // nobody is there to read a box
                m_controller.StopForClose();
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
        if (m_bInTray && !NotifyTray(NIM_ADD)) {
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
        const std::string strAbout = ::LoadString(IDS_ABOUTBOX, m_language);
        if (!strAbout.empty()) {
            ::AppendMenuW(hSysMenu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(hSysMenu, MF_STRING, IDM_ABOUTBOX, WidenUtf8(strAbout).c_str());
        }
    }
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hAppIcon));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));

    m_controller.Start();
    ::SetFocus(m_editData.Edit());
    return FALSE;  // the focus is set
}

// True when the command was handled here; false passes it on to the default handling.
bool CSkarnDlg::OnSysCommand(unsigned nID) {
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        m_controller.OnAboutCommand();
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

void CSkarnDlg::RunSettingsSheet() {
    COptionenSheet sheet(m_hWnd, m_language);
    sheet.DoModal();
}

void CSkarnDlg::RunAboutBox() {
    CAboutDlg dlg(m_hWnd, m_language);
    dlg.DoModal();
}

void CSkarnDlg::ShowBox(const std::string& strText, const std::string& strCaption, MessageIcon icon) {
    ShowMessageBox(m_hWnd, strText, strCaption, icon);
}

void CSkarnDlg::ShowNoticeBox(const std::string& strText, const std::string& strCaption, MessageIcon icon) {
    ::ShowNoticeBox(m_hWnd, strText, strCaption, icon);
}

void CSkarnDlg::BringModalWindowForward() {
    if (const HWND hTop = m_hWnd ? TopModalWindow() : nullptr)
        ::SetForegroundWindow(hTop);
}

// Each modal window ends as Cancel ends it; the controller asks again for the next one once its loop
// has returned.
void CSkarnDlg::EndModalWindows() {
    if (const HWND hTop = m_hWnd ? TopModalWindow() : nullptr)
        ::PostMessageW(hTop, WM_COMMAND, IDCANCEL, 0);
}

void CSkarnDlg::RequestClose(bool bQueued) {
    if (!m_hWnd)
        return;
    if (bQueued)
        ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);  // from the message loop, once this call has returned
    else
        ::SendMessageW(m_hWnd, WM_CLOSE, 0, 0);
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

void CSkarnDlg::ClearRecords() {
    m_editData.Clear();
}

void CSkarnDlg::OnTrayNotify(WPARAM wParam, LPARAM lParam) {
    if (wParam != kTrayIconId || (lParam != WM_LBUTTONDOWN && lParam != WM_RBUTTONDOWN))
        return;
    if (!m_controller.OnTrayPress(lParam == WM_LBUTTONDOWN))
        return;
    const HMENU hMenu = LoadTrayMenu();
    POINT point{};
    ::GetCursorPos(&point);
    // In the foreground (although hidden) the menu closes when the user clicks elsewhere.
    ::SetForegroundWindow(m_hWnd);
    ::TrackPopupMenu(hMenu, TPM_LEFTALIGN | TPM_LEFTBUTTON, point.x, point.y, 0, m_hWnd, nullptr);
    ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
    ::DestroyMenu(hMenu);
}

HMENU CSkarnDlg::LoadTrayMenu() {
    const HMENU hMenu = BuildPopup(GetMenuData(IDR_TRAYMENU).items.front(), m_language);
    for (const auto& [nID, bEnable] : m_controller.TrayMenuStates())
        ::EnableMenuItem(hMenu, nID, MF_BYCOMMAND | (bEnable ? MF_ENABLED : MF_GRAYED));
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

void CSkarnDlg::SetTitle(const std::string& strTitle) {
    if (m_hWnd)
        ::SetWindowTextW(m_hWnd, WidenUtf8(strTitle).c_str());
}

BOOL CSkarnDlg::NotifyTray(DWORD dwMessage) {
    NOTIFYICONDATAW tnd{};
    tnd.cbSize = sizeof tnd;
    tnd.hWnd = m_hWnd;
    tnd.uID = kTrayIconId;
    tnd.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    tnd.uCallbackMessage = WM_TRAYNOTIFY;
    tnd.hIcon = LoadIconSized(m_controller.TrayIconId(), SM_CXSMICON, SM_CYSMICON);
    const std::string strTip = dwMessage == NIM_DELETE ? std::string() : m_controller.StatusText();
    lstrcpynW(tnd.szTip, WidenUtf8(strTip).c_str(), ARRAYSIZE(tnd.szTip));
    const BOOL bResult = ::Shell_NotifyIconW(dwMessage, &tnd);
    if (tnd.hIcon)
        ::DestroyIcon(tnd.hIcon);  // the shell keeps its own copy
    return bResult;
}

void CSkarnDlg::SetTrayIcon(unsigned /*nIconId*/, const std::string& /*strTip*/) {
    if (m_bInTray)
        NotifyTray(NIM_MODIFY);  // the icon and the tip the controller has now
}

void CSkarnDlg::RemoveTrayIcon() {
    NotifyTray(NIM_DELETE);
    m_bInTray = false;
}

void CSkarnDlg::ShowTrayBalloon(const std::string& strTitle, const std::string& strText, MessageIcon icon) {
    NOTIFYICONDATAW tnd{};
    tnd.cbSize = sizeof tnd;
    tnd.hWnd = m_hWnd;
    tnd.uID = kTrayIconId;
    tnd.uFlags = NIF_INFO;
    tnd.dwInfoFlags = icon == MessageIcon::Warning ? NIIF_WARNING : NIIF_INFO;
    lstrcpynW(tnd.szInfo, WidenUtf8(strText).c_str(), ARRAYSIZE(tnd.szInfo));
    lstrcpynW(tnd.szInfoTitle, WidenUtf8(strTitle).c_str(), ARRAYSIZE(tnd.szInfoTitle));
    ::Shell_NotifyIconW(NIM_MODIFY, &tnd);
}

void CSkarnDlg::ShowAgain() {
    m_controller.OnCommand(ID_TRAY_OPEN);  // a modal window open comes forward instead
    if (m_hWnd && !TopModalWindow())
        ::SetForegroundWindow(m_hWnd);
}

bool CSkarnDlg::ShowDesktopNotification(NoticeKind /*kind*/, const std::string& /*strTitle*/,
                                        const std::string& /*strText*/) {
    return false;  // the tray's balloon is Windows' own way
}

void CSkarnDlg::AppendNoticeLine(const std::string& strLine) {
    m_editData.AppendLine(WidenUtf8(strLine));
}

void CSkarnDlg::QueueRecord(const std::string& strRecord) {
    m_editData.QueueRecord(strRecord);
}

bool CSkarnDlg::HideToTray() {
    // A hidden window without an icon could be ended only from the Task Manager: the icon comes first.
    if (!m_bInTray && !NotifyTray(NIM_ADD))
        return false;
    m_bInTray = true;
    ::ShowWindow(m_hWnd, SW_HIDE);
    return true;
}

void CSkarnDlg::ShowFromTray() {
    RemoveTrayIcon();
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
    if (!m_hWnd || !m_controller.RunClosePath())
        return;
    const HWND hWnd = m_hWnd;
    m_hWnd = nullptr;
    ::DestroyWindow(hWnd);
}

void CSkarnDlg::ClosePathStopped() {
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

void CSkarnDlg::OnWindowThread(std::function<void()> fn) {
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

void CSkarnDlg::EnableCommand(unsigned nID, bool bEnable) {
    if (m_hWnd)
        ::EnableMenuItem(::GetMenu(m_hWnd), nID, MF_BYCOMMAND | (bEnable ? MF_ENABLED : MF_GRAYED));
}

void CSkarnDlg::ShowMenuChanges() {
    if (m_hWnd)
        ::DrawMenuBar(m_hWnd);
}
