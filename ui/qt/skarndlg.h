#pragma once
// The main window on Qt: a dialog with the menu bar (menu 131) and a read-only text area in which the
// engine shows the records it delivers. What it does above its widgets (commands, Connect, the status,
// the tray menu's states, the reader-lost notice, the modal rule, the close path) is CSkarnController's;
// this window is its view: the widgets, the tray icon, the modal loops and the layout.
//
// It hides into the tray when minimized, or minimizes where there is no notification area. It ends only
// by the close path (Exit, the close box, Alt+F4, SIGTERM/SIGINT/SIGHUP), never on Enter or Escape: with
// keystrokes on, a scan would otherwise type Enter into this very window and end it. A close request
// while modal windows are open closes them, top first, before the close path runs.

#include <QDialog>
#include <QIcon>
#include <memory>
#include <string>

#include "platform/messagebox.h"
#include "resources/resourcedata.h"
#include "ui/qt/menubuilder.h"
#include "ui/qt/recordview.h"
#include "ui/skarncontroller.h"

class QFrame;
class QMenu;
class QMenuBar;
class QSystemTrayIcon;

// Commands of the window's system menu that it handles itself.
inline constexpr unsigned SC_MINIMIZE = 0xF020;
inline constexpr unsigned SC_RESTORE = 0xF120;

class CSkarnDlg : public QDialog, public CSkarnView {
    Q_OBJECT
public:
    explicit CSkarnDlg(QWidget* pParent = nullptr);
    ~CSkarnDlg() override;

    // Start-up, before the window first shows: icons, the engine, auto-connect with its failure box.
    bool OnInitDialog();

    void OnCommand(unsigned nID) { m_controller.OnCommand(nID); }
    void OnSysCommand(unsigned nID);
    void OnConnect() { m_controller.OnConnect(); }
    void OnDisconnect() { m_controller.OnDisconnect(); }
    void OnTrayOpen() { ShowFromTray(); }
    // The tray icon's mouse notifications: a left press restores, a right press opens the tray menu.
    void OnTrayNotify(bool bLeftButton);
    std::string GetStatusText() { return m_controller.StatusText(); }
    // The tray menu in the states of the connection now, loaded afresh.
    std::unique_ptr<QMenu> LoadTrayMenu();

    // The close path when the display has gone: the engine stops and the log file is written out,
    // without a window call.
    void EndWithoutWindow() { m_controller.Serial().EndWithoutWindow(); }
    // The close path for an ending signal: nobody may be there to read a box, so none is shown.
    void CloseForSignal() {
        m_controller.SetUnattended();
        close();
    }

    // The text area keeps this many of the newest lines; the log file keeps everything.
    static constexpr int kMaxLines = CRecordView::kMaxLines;

signals:
    // The close path has run: the program ends.
    void Closed();

public:
    CSkarnController& Controller() { return m_controller; }
    bool IsConnected() const { return m_controller.IsConnected(); }
    CRecordView* DataView() const { return m_editData; }
    QFrame* Line() const { return m_pLine; }
    QAction* Action(unsigned nID) const;
    QSystemTrayIcon* TrayIcon() const { return m_pTray; }
    Language UiLanguage() const { return m_language; }

    // What the controller asks of this window.
    void SetTitle(const std::string& strTitle) override;
    void EnableCommand(unsigned nID, bool bEnable) override;
    bool TrayIconShown() const override;
    void SetTrayIcon(unsigned nIconId, const std::string& strTip) override;
    void RemoveTrayIcon() override;
    bool SupportsBalloons() const override;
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
    bool ModalWindowOpen() const override { return TopModalWindow() != nullptr; }
    void BringModalWindowForward() override;
    void EndModalWindows() override;
    void RequestClose(bool bQueued) override;
    void OnWindowThread(std::function<void()> fn) override;
    std::string DeviceText(const std::string& strPath) override;

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void CreateControls();
    void HideToTray();
    void OnSize(bool bMinimized, int cx, int cy);
    // The topmost modal window of the program that is open, if any.
    static QWidget* TopModalWindow();

    Language m_language;
    CSkarnController m_controller;
    CRecordView* m_editData = nullptr;
    QIcon m_hAppIcon;
    int m_nLastHeight = 0;
    int m_nLastWidth = 0;

    QMenuBar* m_pMenuBar = nullptr;
    QWidget* m_pClient = nullptr;  // the client area below the menu bar
    QFrame* m_pLine = nullptr;
    MenuActions m_actions;
    QSystemTrayIcon* m_pTray = nullptr;
    CDesktopNotification m_notification;  // the desktop's notices, each replacing the last of its kind
};
