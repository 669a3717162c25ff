#pragma once
// The main window: a dialog with the menu bar (menu 131) and a read-only text area in which the
// engine shows the records it delivers. It owns the settings store, the text area and the engine for
// the whole run, routes the commands of its menu and of the tray menu (menu 129) by id, hides into the
// tray when minimized, and lends the engine its services.
//
// It keeps no connection state of its own: the program is connected exactly while the engine says so.
// The title and the tray tip show that state and the device ("Connected: COM03 - ttyUSB0, FT232R USB
// UART (A50285BI)"); a reader that goes away while connected turns them, and the tray icon, to "Reader
// lost", and the user is told once, without a box that would wait for a click: by a tray balloon while
// the window is in the tray, else by a line in the text area.
// It ends only by the close path (Exit, the close box, Alt+F4, SIGTERM/SIGINT/SIGHUP), never on Enter
// or Escape: with keystrokes on, a scan would otherwise type Enter into this very window and end it.
//
// While one of its modal windows is open (the settings sheet, the About box, a message box), the tray
// icon and commands that come anyway (from a menu opened before) only bring that window forward, and
// Exit ends the modal windows, top first, before the close path runs.

#include <QDialog>
#include <QIcon>
#include <string>

#include "ui/qt/menubuilder.h"
#include "ui/qt/recordview.h"
#include "engine/skarnowner.h"
#include "engine/skarnserial.h"
#include "platform/messagebox.h"
#include "resources/resourcedata.h"
#include "settings/regskarn.h"

class QFrame;
class QMenu;
class QMenuBar;
class QSystemTrayIcon;

// Commands of the window's system menu that it handles itself.
inline constexpr unsigned SC_MINIMIZE = 0xF020;
inline constexpr unsigned SC_RESTORE = 0xF120;

class CSkarnDlg : public QDialog, public CSkarnOwner {
    Q_OBJECT
public:
    enum TrayMessage { NIM_ADD, NIM_MODIFY, NIM_DELETE };

    explicit CSkarnDlg(QWidget* pParent = nullptr);
    ~CSkarnDlg() override;

    // Start-up, before the window first shows: icons, the engine, auto-connect with its failure box.
    bool OnInitDialog();

    void OnCommand(unsigned nID);
    void OnSysCommand(unsigned nID);
    void OnConnect();
    void OnDisconnect();
    void OnSettings();
    void OnInfo();
    void OnClearWindow();
    void OnTrayOpen();
    // The tray icon's mouse notifications: a left press restores, a right press opens the tray menu.
    void OnTrayNotify(bool bLeftButton);

    // "Connected: COM03 - <device>", "Reader lost: COM03 (waiting for it)" or "Disconnected".
    std::string GetStatusText();
    // The status into the title, the tray tip and the tray icon.
    void ShowStatus();
    bool NotifyTray(TrayMessage message, const std::string& strTip);
    // The tray menu in the states of the connection now, loaded afresh.
    std::unique_ptr<QMenu> LoadTrayMenu();

    // Services lent to the engine.
    std::string LoadString(unsigned nID) override;
    CRegSkarn& GetReg() override { return m_Reg; }
    void EnableMenuItem(unsigned nID, bool bEnable) override;
    void DrawMenuBar() override {}
    void MessageBox(const std::string& strText, const std::string& strCaption, BoxIcon icon) override;
    void Notice(const std::string& strText, const std::string& strCaption, BoxIcon icon) override;
    // Hands the record to the text area, which shows it in its next batch.
    void AppendRecordLine(const std::string& strRecord) override;
    void ReaderStateChanged(bool bLost) override;
    // The window's side of it: the status shown, and a loss told once.
    void OnReaderState(bool bLost);
    // The close path when the display has gone: the engine stops and the log file is written out,
    // without a window call.
    void EndWithoutWindow() { m_Serial.EndWithoutWindow(); }
    // The close path for an ending signal: nobody may be there to read a box, so none is shown.
    void CloseForSignal() {
        m_bEndingBySignal = true;
        close();
    }

    // The text area keeps this many of the newest lines; the log file keeps everything.
    static constexpr int kMaxLines = CRecordView::kMaxLines;

signals:
    // The close path has run: the program ends.
    void Closed();

public:
    bool IsConnected() const { return m_Serial.IsConnected(); }
    CRecordView* DataView() const { return m_editData; }
    QFrame* Line() const { return m_pLine; }
    QAction* Action(unsigned nID) const;
    QSystemTrayIcon* TrayIcon() const { return m_pTray; }
    Language UiLanguage() const { return m_language; }

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void CreateControls();
    void HideToTray();
    void ShowFromTray();
    void OnSize(bool bMinimized, int cx, int cy);
    unsigned TrayIconId() const;
    void ShowNoticeLine(const std::string& strText);
    // A modal message box of this window's.
    void ShowBox(const std::string& strText, const std::string& strCaption, MessageIcon icon);
    // Runs a modal window's loop; a close request that came meanwhile is carried out once the last
    // such loop has returned.
    template <typename Fn>
    void RunModal(Fn fn);
    // The topmost modal window of the program that is open, if any.
    static QWidget* TopModalWindow();
    void BringForward(QWidget* pWindow);

    CRegSkarn m_Reg;
    CRecordView* m_editData = nullptr;
    QIcon m_hAppIcon;
    int m_nLastHeight = 0;
    int m_nLastWidth = 0;
    CSkarnSerial m_Serial;

    Language m_language;
    QString m_strCaption;  // the template's caption, before the status
    QMenuBar* m_pMenuBar = nullptr;
    QWidget* m_pClient = nullptr;  // the client area below the menu bar
    QFrame* m_pLine = nullptr;
    MenuActions m_actions;
    QSystemTrayIcon* m_pTray = nullptr;
    int m_nModal = 0;             // modal loops of this window's that are running
    bool m_bCloseWanted = false;  // a close request waits for them to return
    bool m_bEndingBySignal = false;
};
