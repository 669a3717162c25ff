#pragma once
// The main window on Win32: a modeless dialog from template 102 with the menu bar (menu 131) and a
// read-only text area in which the engine shows the records it delivers. The application's message
// loop runs it (so that it goes on running while hidden in the tray). It owns the settings store, the
// text area and the engine for the whole run, routes the commands of its menu and of the tray menu
// (menu 129) by id, hides into the tray when minimized, and lends the engine its services.
//
// It keeps no connection state of its own: the program is connected exactly while the engine says so.
// The title and the tray tip show that state ("Connected: COM03"); a reader that goes away while
// connected turns them, and the tray icon, to "Reader lost", and the user is told once, without a box
// that would wait for a click: by a tray balloon while the window is in the tray, else by a line in
// the text area.
// It ends only by the close path (Exit, the close box, Alt+F4, WM_CLOSE, the end of the session, and
// a console's close or Ctrl+C where the program has a console), never on Enter or Escape: with keystrokes on,
// a scan would otherwise type Enter into this very window and end it.
//
// While a modal window of its own is open (the settings sheet, the About box, a message box, and what
// they open in turn), it takes no command: a click on the tray icon brings that window to the front
// instead of opening the tray menu, and a close request ends the modal windows first (as Cancel would),
// then runs the close path. The end of the session does not wait for them: it disconnects at once.
//
// Automation: the registered window message kMenuStateMessage asks the window for the state of a
// command (wParam: its id; lParam: 0 in the menu bar, 1 in the tray menu as it would open now) and
// answers GetMenuState's flags, or -1 when there is no such command. Menus cannot be read from
// another process, so this is how a test program or a screen reader's helper sees the enabling.

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ui/win32/recordview_win32.h"
#include "engine/skarnowner.h"
#include "engine/skarnserial.h"
#include "platform/messagebox.h"
#include "resources/winapi_win32.h"
#include "resources/resourcedata.h"
#include "settings/regskarn.h"

inline constexpr UINT WM_TRAYNOTIFY = WM_USER + 100;
inline constexpr UINT kTrayIconId = 1;
inline constexpr const wchar_t* kMenuStateMessage = L"Skarn.MenuItemState";

class CSkarnDlg : public CSkarnOwner {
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

    // The close path: removes the tray icon, disconnects when connected (the log file is written out),
    // destroys the window; the message loop then ends. Any thread may ask for it with WM_CLOSE.
    void OnClose();
    // Set once the close path has run.
    HANDLE ClosedEvent() const { return m_hClosed; }

    void OnCommand(unsigned nID);
    bool OnSysCommand(unsigned nID);
    void OnConnect();
    void OnDisconnect();
    void OnSettings();
    void OnInfo();
    void OnClearWindow();
    void OnTrayOpen();
    void OnTrayNotify(WPARAM wParam, LPARAM lParam);

    std::string GetStatusText();
    // The status into the title, the tray tip and the tray icon.
    void ShowStatus();
    BOOL NotifyTray(DWORD dwMessage, const std::string& strTip);
    // The tray menu in the states of the connection now, loaded afresh; the caller destroys it.
    HMENU LoadTrayMenu();

    // Services lent to the engine. From the reception thread they are posted to the window's thread
    // and never wait for it.
    std::string LoadString(unsigned nID) override;
    CRegSkarn& GetReg() override { return m_Reg; }
    void EnableMenuItem(unsigned nID, bool bEnable) override;
    void DrawMenuBar() override;
    void MessageBox(const std::string& strText, const std::string& strCaption, BoxIcon icon) override;
    void Notice(const std::string& strText, const std::string& strCaption, BoxIcon icon) override;
    void AppendRecordLine(const std::string& strRecord) override;
    void ReaderStateChanged(bool bLost) override;

    bool IsConnected() const { return m_Serial.IsConnected(); }

private:
    // Runs fn, which shows a modal window of this window's, counted as open while it runs.
    template <typename Fn>
    void RunModal(Fn fn);
    void ShowBox(const std::string& strText, const std::string& strCaption, MessageIcon icon);
    // The modal window that takes the input now (the last of a chain), or null when none is open.
    HWND TopModalWindow() const;
    // The part of the close path that the end of the session cannot leave for later.
    void StopForClose();
    static INT_PTR CALLBACK DialogProc(HWND hDlg, UINT nMsg, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT nMsg, WPARAM wParam, LPARAM lParam);
    BOOL OnInitDialog();
    void OnSize(UINT nType, int cx, int cy);
    void OnReaderState(bool bLost);
    // Hides the window into the tray; false (nothing changed) when the tray icon cannot be added.
    bool HideToTray();
    void ShowFromTray();
    unsigned TrayIconId() const;
    LRESULT MenuItemState(unsigned nID, bool bTrayMenu);
    // Runs fn on the window's thread: at once when called there, else posted.
    template <typename Fn>
    void OnWindowThread(Fn fn);
    // Runs the calls that other threads queued for the window's thread.
    void RunCalls();

    CRegSkarn m_Reg;
    CRecordView m_editData;
    HICON m_hAppIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    int m_nLastHeight = 0;
    int m_nLastWidth = 0;
    CSkarnSerial m_Serial;

    Language m_language;
    HWND m_hWnd = nullptr;
    DWORD m_dwThreadId;
    std::wstring m_strCaption;  // the template's caption, before the status
    bool m_bInTray = false;
    UINT m_nTaskbarCreated = 0;
    UINT m_nMenuStateMessage = 0;
    HANDLE m_hClosed = nullptr;
    int m_nModal = 0;             // modal windows of this window's that are open
    bool m_bCloseWanted = false;  // a close request waits for them to end
    bool m_bSessionEnding = false;
    std::string m_strKeptRecordsText;  // where the records the log file could not take went

    // Calls from other threads for the window's thread, with one message to wake it (to m_hCallWnd,
    // which stays set when the window goes: the message then goes nowhere, and the calls are dropped
    // with this object).
    std::mutex m_mutexCalls;
    std::vector<std::function<void()>> m_calls;
    HWND m_hCallWnd = nullptr;
    // The engine's boxes waiting for the one that is open.
    struct QueuedBox {
        std::string strText, strCaption;
        MessageIcon icon;
    };
    std::deque<QueuedBox> m_boxes;
    bool m_bShowingBoxes = false;
};
