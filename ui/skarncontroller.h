#pragma once
// The main window's behaviour, written once for both toolkits. CSkarnController owns the settings
// store and the engine for the whole run and lends the engine its services; it decides what the
// window shows and does, and asks the toolkit's window, through CSkarnView, only for what a toolkit
// must do itself (a title, a tray icon, a box, a line in the text area, a modal window's loop).
//
// - Commands of the menu bar and of the tray menu arrive by id (OnCommand). While a modal window of
//   the program is open, only Exit and Open are carried out: Exit asks for the close path, which
//   ends the modal windows first; Open brings the top one forward. A press on the tray icon then
//   brings it forward too.
// - The program is connected exactly while the engine says so. The title and the tray tip show that
//   state ("Connected: COM03"); a reader that goes away while connected turns them, and the tray icon,
//   to "Reader lost", and the user is told once per loss.
// - What the user is told while keystrokes may be typed never takes the keyboard focus (Tell): the
//   desktop's notification service where there is one, else a tray balloon while the icon is shown
//   and the platform has balloons, else a line in the text area. The boxes at Connect stay boxes.
// - The engine's boxes show one at a time, in the order they came: a box asked for while another is
//   open waits for it, so that boxes never stack in nested loops that can only end top first; the ones
//   still waiting when the program closes are dropped.
// - At start-up, after auto-connect, the settings store's troubles are told in boxes that neither wait
//   nor take the focus.
//
// Threads: everything runs on the window's thread but the engine's calls (CSkarnOwner), which the
// view's OnWindowThread hands over without waiting.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/skarnowner.h"
#include "engine/skarnserial.h"
#include "platform/desktopnotification.h"
#include "platform/messagebox.h"
#include "resources/resourcedata.h"
#include "settings/regskarn.h"

// What a toolkit's main window does for the controller. All calls come on the window's thread, but
// QueueRecord and OnWindowThread, which come from any thread and never wait.
class CSkarnView {
public:
    virtual ~CSkarnView() = default;

    virtual void SetTitle(const std::string& strTitle) = 0;
    // Enables or greys a command of the menu bar; ShowMenuChanges draws what changed.
    virtual void EnableCommand(unsigned nID, bool bEnable) = 0;
    virtual void ShowMenuChanges() {}

    // Whether the tray icon is shown now (the window is hidden in the tray).
    virtual bool TrayIconShown() const = 0;
    // A new picture and tip for the tray icon; nothing while no icon is shown.
    virtual void SetTrayIcon(unsigned nIconId, const std::string& strTip) = 0;
    virtual void RemoveTrayIcon() = 0;
    // Whether the tray icon can show a balloon on this platform.
    virtual bool SupportsBalloons() const = 0;
    virtual void ShowTrayBalloon(const std::string& strTitle, const std::string& strText,
                                 MessageIcon icon) = 0;
    // The desktop's notification service (a notice replaces the last one of its kind): false where
    // there is none.
    virtual bool ShowDesktopNotification(NoticeKind kind, const std::string& strTitle,
                                         const std::string& strText) = 0;
    virtual void ShowFromTray() = 0;

    // A line of the program's own in the text area.
    virtual void AppendNoticeLine(const std::string& strLine) = 0;
    // Hands a delivered record to the text area, which shows it in its next batch.
    virtual void QueueRecord(const std::string& strRecord) = 0;
    virtual void ClearRecords() = 0;

    // A modal box on the window; returns when it is closed.
    virtual void ShowBox(const std::string& strText, const std::string& strCaption, MessageIcon icon) = 0;
    // A box that neither waits nor takes the keyboard focus.
    virtual void ShowNoticeBox(const std::string& strText, const std::string& strCaption,
                               MessageIcon icon) = 0;
    // The settings sheet and the About box, modal; each returns when its window is closed.
    virtual void RunSettingsSheet() = 0;
    virtual void RunAboutBox() = 0;
    // Whether the toolkit knows of a modal window of the program that is open now.
    virtual bool ModalWindowOpen() const = 0;
    virtual void BringModalWindowForward() = 0;
    // Asks the open modal windows to end as Cancel ends them, the top one first.
    virtual void EndModalWindows() = 0;
    // Asks for the close path. bQueued: the request comes from inside a call of the window's, which
    // must return before the window goes.
    virtual void RequestClose(bool bQueued) = 0;
    // The close path has stopped the engine: the port is closed and the log file written out.
    virtual void ClosePathStopped() {}

    // Runs fn on the window's thread: at once when called there, else queued without waiting. What
    // is queued when the window has gone is dropped.
    virtual void OnWindowThread(std::function<void()> fn) = 0;
    // What stands behind the device path, as the status names it; empty where the platform does not say.
    virtual std::string DeviceText(const std::string& strPath) {
        (void)strPath;
        return {};
    }
};

class CSkarnController : public CSkarnOwner {
public:
    CSkarnController(CSkarnView& view, Language language);
    ~CSkarnController() override = default;
    CSkarnController(const CSkarnController&) = delete;
    CSkarnController& operator=(const CSkarnController&) = delete;

    // Start-up, before the window first shows: the engine, auto-connect with its failure box, then the
    // settings store's notices.
    void Start();

    void OnCommand(unsigned nID);
    // The About item of the system menu.
    void OnAboutCommand();
    // A press on the tray icon. True when the tray menu is to open (a right press, no modal window).
    bool OnTrayPress(bool bLeftButton);
    void OnConnect();
    void OnDisconnect();

    // "Connected: COM03", "Reader lost: COM03 (waiting for it)" or "Disconnected".
    std::string StatusText();
    // The status into the title, the tray tip and the tray icon.
    void ShowStatus();
    unsigned TrayIconId() const;
    // The window's title: the template's caption, and the status behind it while connected.
    std::string Title();
    // The tray menu's commands and whether each is enabled now.
    std::vector<std::pair<unsigned, bool>> TrayMenuStates() const;
    // Tells the user something without taking the keyboard focus or waiting (see the header's top).
    void Tell(NoticeKind kind, const std::string& strText, const std::string& strCaption, MessageIcon icon);

    // The close path, asked for by Exit, the close box, an ending signal or the session's end. False
    // while modal windows of this window's are open: they are asked to end, and the close path is asked
    // for again once the last of them has returned. Else it runs and returns true.
    bool RunClosePath();
    // The part of the close path that cannot wait (the session ends): the tray icon goes, the engine
    // disconnects, the records the log file could not take are saved.
    void StopForClose();
    // Nobody may be there to read a box (an ending signal, the end of the session).
    void SetUnattended() { m_bUnattended = true; }
    // Runs fn, which shows a modal window of this window's, counted as open while it runs.
    void RunModal(const std::function<void()>& fn);
    // A modal box of this window's.
    void ShowBox(const std::string& strText, const std::string& strCaption, MessageIcon icon);
    bool ModalOpen() const { return m_nModal > 0 || m_view.ModalWindowOpen(); }

    bool IsConnected() const { return m_Serial.IsConnected(); }
    CSkarnSerial& Serial() { return m_Serial; }
    Language UiLanguage() const { return m_language; }

    // Services lent to the engine.
    std::string LoadString(unsigned nID) override;
    CRegSkarn& GetReg() override { return m_Reg; }
    void EnableMenuItem(unsigned nID, bool bEnable) override;
    void DrawMenuBar() override;
    void MessageBox(const std::string& strText, const std::string& strCaption, BoxIcon icon) override;
    void Notice(const std::string& strText, const std::string& strCaption, BoxIcon icon) override;
    void AppendRecordLine(const std::string& strRecord) override;
    void ReaderStateChanged(bool bLost) override;

private:
    void OnReaderState(bool bLost);
    void ShowEngineBoxes();
    void ShowSettingsNotices();

    CSkarnView& m_view;
    Language m_language;
    CRegSkarn m_Reg;
    CSkarnSerial m_Serial;
    int m_nModal = 0;             // modal windows of this window's that are open
    bool m_bCloseWanted = false;  // a close request waits for them to end
    bool m_bClosed = false;       // the close path has stopped the engine
    bool m_bUnattended = false;
    bool m_bLossTold = false;          // the user was told that the reader went, and it has not come back
    std::string m_strKeptRecordsText;  // where the records the log file could not take went

    struct QueuedBox {
        std::string strText, strCaption;
        MessageIcon icon;
    };
    std::vector<QueuedBox> m_boxes;  // the engine's boxes waiting for the one that is open
    bool m_bShowingBoxes = false;
};
