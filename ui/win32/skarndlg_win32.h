#pragma once
// The main window on Win32: a modeless dialog from template 102 with the menu bar (menu 131) and a
// read-only text area in which the engine shows the records it delivers. The application's message
// loop runs it (so that it goes on running while hidden in the tray). What it does above its widgets
// (commands, Connect, the status, the tray menu's states, the reader-lost notice, the modal rule, the
// close path) is CSkarnController's; this window is its view: the window, the tray icon through the
// shell, the modal loops, the layout and the hand-over of calls from other threads.
//
// It hides into the tray when minimized, or minimizes where the icon cannot be added. It ends only by
// the close path (Exit, the close box, Alt+F4, WM_CLOSE, the end of the session, and a console's close
// or Ctrl+C where the program has a console), never on Enter or Escape: with keystrokes on, a scan
// would otherwise type Enter into this very window and end it. A close request while modal windows are
// open ends them first (as Cancel would), one after the other; the end of the session does not wait for
// them: it disconnects at once.
//
// Automation: the registered window message kMenuStateMessage asks the window for the state of a
// command (wParam: its id; lParam: 0 in the menu bar, 1 in the tray menu as it would open now) and
// answers GetMenuState's flags, or -1 when there is no such command. Menus cannot be read from
// another process, so this is how a test program or a screen reader's helper sees the enabling.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/messagebox.h"
#include "resources/resourcedata.h"
#include "resources/winapi_win32.h"
#include "ui/skarncontroller.h"
#include "ui/win32/recordview_win32.h"

inline constexpr UINT WM_TRAYNOTIFY = WM_USER + 100;
inline constexpr UINT kTrayIconId = 1;
inline constexpr const wchar_t* kMenuStateMessage = L"Skarn.MenuItemState";

class CSkarnDlg : public CSkarnView {
public:
    explicit CSkarnDlg(Language language);
    ~CSkarnDlg() override;
    CSkarnDlg(const CSkarnDlg&) = delete;
    CSkarnDlg& operator=(const CSkarnDlg&) = delete;

    // Makes the window (hidden) and runs the start-up: icons, system menu, the engine, auto-connect
    // with its failure box. False when the window could not be made.
    bool Create();
    HWND Window() const { return m_hWnd; }
    // Shows the window once start-up is done, as the program was asked to start: a minimized start
    // goes into the tray.
    void Show(int nCmdShow);
    // The message loop's filter: true when msg was handled here (the dialog's keyboard handling), and
    // must not be dispatched. Enter and Escape go nowhere: the text area would hand them on as OK,
    // Cancel or even WM_CLOSE.
    bool PreTranslateMessage(MSG& msg);
    // A later start in the session asks for the window: it comes back as the tray's "Open" brings it
    // (or the box that is open in front of it), in front of the other windows.
    void ShowAgain();

    // The close path: removes the tray icon, disconnects when connected (the log file is written out),
    // destroys the window; the message loop then ends. Any thread may ask for it with WM_CLOSE.
    void OnClose();
    // Set once the close path has stopped the engine.
    HANDLE ClosedEvent() const { return m_hClosed; }

    bool OnSysCommand(unsigned nID);
    void OnTrayNotify(WPARAM wParam, LPARAM lParam);
    // The tray menu in the states of the connection now, loaded afresh; the caller destroys it.
    HMENU LoadTrayMenu();
    BOOL NotifyTray(DWORD dwMessage);

    // What the controller asks of this window.
    void SetTitle(const std::string& strTitle) override;
    void EnableCommand(unsigned nID, bool bEnable) override;
    void ShowMenuChanges() override;
    bool TrayIconShown() const override { return m_bInTray; }
    void SetTrayIcon(unsigned nIconId, const std::string& strTip) override;
    void RemoveTrayIcon() override;
    bool SupportsBalloons() const override { return true; }
    void ShowTrayBalloon(const std::string& strTitle, const std::string& strText, MessageIcon icon) override;
    bool ShowDesktopNotification(NoticeKind kind, const std::string& strTitle,
                                 const std::string& strText) override;
    void ShowFromTray() override;
    void AppendNoticeLine(const std::string& strLine) override;
    void QueueRecord(const std::string& strRecord) override;
    void ClearRecords() override;
    void ShowBox(const std::string& strText, const std::string& strCaption, MessageIcon icon) override;
    void ShowNoticeBox(const std::string& strText, const std::string& strCaption, MessageIcon icon) override;
    void RunSettingsSheet() override;
    void RunAboutBox() override;
    // The modal windows of this window's are the ones the controller runs and counts.
    bool ModalWindowOpen() const override { return false; }
    void BringModalWindowForward() override;
    void EndModalWindows() override;
    void RequestClose(bool bQueued) override;
    void ClosePathStopped() override;
    void OnWindowThread(std::function<void()> fn) override;

private:
    // The modal window that takes the input now (the last of a chain), or null when none is open.
    HWND TopModalWindow() const;
    static INT_PTR CALLBACK DialogProc(HWND hDlg, UINT nMsg, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT nMsg, WPARAM wParam, LPARAM lParam);
    BOOL OnInitDialog();
    void OnSize(UINT nType, int cx, int cy);
    // Hides the window into the tray; false (nothing changed) when the tray icon cannot be added.
    bool HideToTray();
    LRESULT MenuItemState(unsigned nID, bool bTrayMenu);
    // Runs the calls that other threads queued for the window's thread.
    void RunCalls();

    Language m_language;
    CRecordView m_editData;
    CSkarnController m_controller;  // after the text area: the engine's thread may use it until it goes
    HICON m_hAppIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    int m_nLastHeight = 0;
    int m_nLastWidth = 0;

    HWND m_hWnd = nullptr;
    DWORD m_dwThreadId;
    bool m_bInTray = false;
    UINT m_nTaskbarCreated = 0;
    UINT m_nMenuStateMessage = 0;
    HANDLE m_hClosed = nullptr;

    // Calls from other threads for the window's thread, with one message to wake it (to m_hCallWnd,
    // which stays set when the window goes: the message then goes nowhere, and the calls are dropped
    // with this object).
    std::mutex m_mutexCalls;
    std::vector<std::function<void()>> m_calls;
    HWND m_hCallWnd = nullptr;
};
