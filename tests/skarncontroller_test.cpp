// The main window's behaviour without a toolkit: the controller with the real engine on the test's
// reader, and a view that notes what a window would have shown.

#include "ui/skarncontroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "resources/resourceids.h"
#include "tests/testreader.h"
#include "tests/testsupport.h"

namespace {

using namespace std::literals;

// A window that notes what it is asked to show. Calls from other threads wait until the test runs
// them, as a window's message loop would.
class CRecordingView : public CSkarnView {
public:
    // What the desktop offers.
    bool m_bService = false;
    bool m_bTrayShown = false;
    bool m_bBalloons = true;

    std::string m_strTitle;
    std::map<unsigned, bool> m_commands;
    unsigned m_nTrayIcon = 0;
    std::string m_strTip;
    std::vector<std::string> m_told;   // "notification|balloon|line: text"
    std::vector<std::string> m_boxes;  // modal boxes, in the order they opened
    std::vector<std::string> m_noticeBoxes;
    std::vector<std::string> m_calls;  // the other requests, in order
    // Runs once inside the next modal window (a box, the sheet, the About box), while it is open.
    std::function<void()> m_fnInModal;
    int m_nMaxDepth = 0;  // the most modal windows open at once

    void SetTitle(const std::string& strTitle) override { m_strTitle = strTitle; }
    void EnableCommand(unsigned nID, bool bEnable) override { m_commands[nID] = bEnable; }
    bool TrayIconShown() const override { return m_bTrayShown; }
    void SetTrayIcon(unsigned nIconId, const std::string& strTip) override {
        if (m_bTrayShown) {
            m_nTrayIcon = nIconId;
            m_strTip = strTip;
        }
    }
    void RemoveTrayIcon() override { m_bTrayShown = false; }
    bool SupportsBalloons() const override { return m_bBalloons; }
    void ShowTrayBalloon(const std::string&, const std::string& strText, MessageIcon) override {
        m_told.push_back("balloon: " + strText);
    }
    bool ShowDesktopNotification(NoticeKind, const std::string&, const std::string& strText) override {
        if (m_bService)
            m_told.push_back("notification: " + strText);
        return m_bService;
    }
    void ShowFromTray() override { m_calls.push_back("show"); }
    void AppendNoticeLine(const std::string& strLine) override { m_told.push_back("line: " + strLine); }
    void QueueRecord(const std::string&) override {}
    void ClearRecords() override { m_calls.push_back("clear"); }
    void ShowBox(const std::string& strText, const std::string&, MessageIcon) override {
        m_boxes.push_back(strText);
        Modal();
    }
    void ShowNoticeBox(const std::string& strText, const std::string&, MessageIcon) override {
        m_noticeBoxes.push_back(strText);
    }
    void RunSettingsSheet() override {
        m_calls.push_back("sheet");
        Modal();
    }
    void RunAboutBox() override {
        m_calls.push_back("about");
        Modal();
    }
    bool ModalWindowOpen() const override { return false; }
    void BringModalWindowForward() override { m_calls.push_back("forward"); }
    void EndModalWindows() override { m_calls.push_back("end modal windows"); }
    void RequestClose(bool bQueued) override { m_calls.push_back(bQueued ? "close later" : "close"); }
    void OnWindowThread(std::function<void()> fn) override {
        if (std::this_thread::get_id() == m_windowThread) {
            fn();
            return;
        }
        std::lock_guard lock(m_mutex);
        m_queued.push_back(std::move(fn));
    }

    // Runs what other threads handed to the window's thread.
    void RunQueued() {
        std::vector<std::function<void()>> calls;
        {
            std::lock_guard lock(m_mutex);
            calls.swap(m_queued);
        }
        for (const auto& call : calls)
            call();
    }
    // Runs the queued calls until cond holds; false when it does not within ten seconds.
    template <typename Cond>
    bool RunUntil(Cond cond) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (RunQueued(); !cond(); RunQueued()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

private:
    void Modal() {
        m_nMaxDepth = std::max(m_nMaxDepth, ++m_nDepth);
        if (auto fn = std::exchange(m_fnInModal, nullptr))
            fn();
        --m_nDepth;
    }

    int m_nDepth = 0;
    std::thread::id m_windowThread = std::this_thread::get_id();
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_queued;
};

class SkarnControllerTest : public testing::Test {
protected:
    SkarnControllerTest() { CRegSkarn().SetPort(m_reader.Port()); }

    std::string Port() const {
        return "COM" + std::string(m_reader.Port() < 10 ? "0" : "") + std::to_string(m_reader.Port());
    }

    CScopedHive m_hive;
    CTestReader m_reader;
    CRecordingView m_view;
    CSkarnController m_controller{m_view, Language::English};
};

// The commands of both menus in each state of the connection: what is enabled, the title, the tray's
// tip and icon, and which command leads where.
TEST_F(SkarnControllerTest, CommandsTitleAndTrayFollowTheConnection) {
    m_controller.Start();
    m_view.m_bTrayShown = true;
    struct Step {
        const char* pszName;
        unsigned nCommand;
        bool bConnected;
    };
    const Step steps[] = {
        {"connect from the menu bar", ID_ACTION_CONNECT, true},
        {"disconnect from the tray menu", ID_TRAY_DISCONNECT, false},
        {"connect from the tray menu", ID_TRAY_CONNECT, true},
        {"disconnect from the menu bar", ID_ACTION_DISCONNECT, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pszName);
        m_controller.OnCommand(step.nCommand);
        ASSERT_EQ(m_controller.IsConnected(), step.bConnected);
        const bool b = step.bConnected;
        EXPECT_EQ(m_view.m_commands,
                  (std::map<unsigned, bool>{
                      {ID_ACTION_CONNECT, !b}, {ID_ACTION_DISCONNECT, b}, {ID_SETTINGS, !b}}));
        EXPECT_EQ(m_controller.TrayMenuStates(),
                  (std::vector<std::pair<unsigned, bool>>{{ID_TRAY_CONNECT, !b},
                                                          {ID_TRAY_DISCONNECT, b},
                                                          {ID_TRAY_SETTINGS, !b},
                                                          {ID_TRAY_OPEN, true},
                                                          {ID_TRAY_EXIT, true}}));
        const std::string strStatus = b ? "Connected: " + Port() : "Disconnected";
        EXPECT_EQ(m_view.m_strTitle, b ? "Velkor - Fennrake - " + strStatus : "Velkor - Fennrake");
        EXPECT_EQ(m_view.m_strTip, strStatus);
        EXPECT_EQ(m_view.m_nTrayIcon, IDI_TRAY);
    }
    EXPECT_TRUE(m_view.m_boxes.empty());

    const std::pair<unsigned, const char*> routes[] = {
        {ID_SETTINGS, "sheet"},  {ID_TRAY_SETTINGS, "sheet"},      {ID_INFO, "about"},
        {ID_TRAY_OPEN, "show"},  {ID_ACTION_CLEARWINDOW, "clear"}, {ID_ACTION_EXIT, "close"},
        {ID_TRAY_EXIT, "close"},
    };
    for (const auto& [nID, pszCall] : routes) {
        SCOPED_TRACE(nID);
        m_view.m_calls.clear();
        m_controller.OnCommand(nID);
        EXPECT_EQ(m_view.m_calls, std::vector<std::string>{pszCall});
    }
}

TEST_F(SkarnControllerTest, AConnectThatFailsShowsItsBoxAndChangesNothing) {
    CRegSkarn().SetPort(40);  // nothing there
    m_controller.Start();
    m_controller.OnCommand(ID_ACTION_CONNECT);
    EXPECT_FALSE(m_controller.IsConnected());
    ASSERT_EQ(m_view.m_boxes.size(), 1u);
    EXPECT_EQ(m_view.m_boxes[0].rfind("Unable to open serial port.\nCOM40: ", 0), 0u) << m_view.m_boxes[0];
    EXPECT_EQ(m_view.m_strTitle, "");  // the window keeps the caption it was made with
    EXPECT_TRUE(m_view.m_commands.empty());
}

// While a modal window is open, only Exit and Open are carried out: Exit asks for the close path once
// the modal window has returned, Open and a press on the tray icon bring the modal window forward.
TEST_F(SkarnControllerTest, WhileAModalWindowIsOpenOnlyExitAndOpenAreCarriedOut) {
    m_controller.Start();
    struct Case {
        unsigned nID;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {ID_ACTION_CONNECT, {}},
        {ID_TRAY_CONNECT, {}},
        {ID_SETTINGS, {}},
        {ID_TRAY_SETTINGS, {}},
        {ID_INFO, {}},
        {ID_ACTION_CLEARWINDOW, {}},
        {ID_TRAY_OPEN, {"forward"}},
        {ID_ACTION_EXIT, {"close later"}},
        {ID_TRAY_EXIT, {"close later"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nID);
        std::vector<std::string> calls;
        m_view.m_fnInModal = [&] {
            m_view.m_calls.clear();
            m_controller.OnCommand(c.nID);
            m_controller.OnAboutCommand();
            EXPECT_FALSE(m_controller.OnTrayPress(false)) << "no tray menu";
            EXPECT_FALSE(m_controller.OnTrayPress(true));
            calls = m_view.m_calls;
        };
        m_controller.OnCommand(ID_INFO);
        std::vector<std::string> expected = c.calls;
        expected.insert(expected.end(), {"forward", "forward"});
        EXPECT_EQ(calls, expected);
        EXPECT_FALSE(m_controller.IsConnected());
    }
    // Without a modal window a left press shows the window, a right press opens the tray menu.
    m_view.m_calls.clear();
    EXPECT_FALSE(m_controller.OnTrayPress(true));
    EXPECT_TRUE(m_controller.OnTrayPress(false));
    EXPECT_EQ(m_view.m_calls, std::vector<std::string>{"show"});
}

// A close request while the settings sheet is open ends it first; the close path runs once its loop
// has returned, and an engine box that waited meanwhile is not shown.
TEST_F(SkarnControllerTest, TheClosePathWaitsForTheModalWindowsAndDropsWaitingBoxes) {
    m_controller.Start();
    m_view.m_fnInModal = [&] {
        std::thread([&] { m_controller.MessageBox("waiting", "", CSkarnOwner::kIconNone); }).join();
        EXPECT_FALSE(m_controller.RunClosePath());
    };
    m_controller.OnCommand(ID_SETTINGS);
    EXPECT_EQ(m_view.m_calls, (std::vector<std::string>{"sheet", "end modal windows", "close later"}));
    EXPECT_TRUE(m_controller.RunClosePath());
    m_view.RunQueued();
    EXPECT_TRUE(m_view.m_boxes.empty());
}

// The engine's boxes show one at a time, in the order they were asked for, also when one comes while
// another is open.
TEST_F(SkarnControllerTest, TheEnginesBoxesShowOneAtATime) {
    m_controller.Start();
    m_view.m_fnInModal = [&] {
        std::thread([&] {
            m_controller.MessageBox("second", "", CSkarnOwner::kIconNone);
            m_controller.MessageBox("third", "", CSkarnOwner::kIconWarning);
        }).join();
        m_view.RunQueued();  // the open box's loop runs the window's calls
    };
    std::thread([&] { m_controller.MessageBox("first", "", CSkarnOwner::kIconWarning); }).join();
    m_view.RunQueued();
    EXPECT_EQ(m_view.m_boxes, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(m_view.m_nMaxDepth, 1);
}

// A notice goes to the desktop's notification service where there is one, else to a balloon on the
// tray icon while it is shown and the platform has balloons, else to a line in the text area.
TEST_F(SkarnControllerTest, ANoticeTakesTheFirstRouteTheDesktopOffers) {
    struct Case {
        bool bService, bTrayShown, bBalloons;
        const char* pszTold;
    };
    const Case cases[] = {
        {true, true, true, "notification: No keys.\nRecords are shown."},
        {true, false, false, "notification: No keys.\nRecords are shown."},
        {false, true, true, "balloon: No keys.\nRecords are shown."},
        {false, true, false, "line: *** No keys. Records are shown. ***"},
        {false, false, true, "line: *** No keys. Records are shown. ***"},
    };
    m_controller.Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszTold);
        m_view.m_bService = c.bService;
        m_view.m_bTrayShown = c.bTrayShown;
        m_view.m_bBalloons = c.bBalloons;
        m_view.m_told.clear();
        std::thread([&] {
            m_controller.Notice("No keys.\nRecords are shown.", "Skarn", CSkarnOwner::kIconNone);
        }).join();
        EXPECT_TRUE(m_view.m_told.empty()) << "told by the reception thread";
        m_view.RunQueued();
        EXPECT_EQ(m_view.m_told, std::vector<std::string>{c.pszTold});
        EXPECT_TRUE(m_view.m_boxes.empty());
        EXPECT_TRUE(m_view.m_noticeBoxes.empty());
    }
}

// What the settings store met at start (here: settings that cannot be saved) is told once auto-connect
// has run: in a box, except when keystrokes are typed from then on; then, as the engine's notices, by a
// route that takes no keyboard focus away from the user's program, all of it in one notice.
TEST(SkarnControllerStart, TroubleWithTheSettingsIsToldWithoutABoxOnceKeysAreTyped) {
    struct Case {
        bool bToWindow;
        bool bBox;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.bToWindow ? "keystrokes on" : "keystrokes off");
        CScopedHive hive;
        CTestReader reader;
        CRecordingView view;
        view.m_bService = true;
        CSkarnController controller(view, Language::English);
        CRegSkarn reg;
        reg.SetPort(reader.Port());
        reg.SetAutoConnect(1);
        reg.SetToWindow(c.bToWindow);
        reg.SetToThis(0);
        MakeSettingsUnwritable(hive);
        CRegSkarn().SetBaudRate(19200);  // fails, and the store notes it
        controller.Start();
        view.RunQueued();
        const std::string strSaveFailed = "cannot be saved";
        if (c.bBox) {
            ASSERT_EQ(view.m_noticeBoxes.size(), 1u);
            EXPECT_NE(view.m_noticeBoxes[0].find(strSaveFailed), std::string::npos) << view.m_noticeBoxes[0];
        } else {
            EXPECT_TRUE(view.m_noticeBoxes.empty());
            EXPECT_TRUE(std::any_of(view.m_told.begin(), view.m_told.end(), [&](const std::string& str) {
                return str.rfind("notification: ", 0) == 0 && str.find(strSaveFailed) != std::string::npos;
            })) << testing::PrintToString(view.m_told);
        }
        EXPECT_TRUE(view.m_boxes.empty());
        controller.OnCommand(ID_ACTION_DISCONNECT);
    }
}

// A reader pulled out while connected turns the status and the tray icon to "Reader lost"; the user is
// told once, however often the engine says so, and the connection stays up.
TEST_F(SkarnControllerTest, AReaderLostIsShownAndToldOnce) {
    m_controller.Start();
    m_view.m_bTrayShown = true;
    m_view.m_bBalloons = false;
    m_controller.OnConnect();
    ASSERT_TRUE(m_controller.IsConnected());
    ASSERT_TRUE(m_reader.Send("R1\r"));
    ASSERT_TRUE(m_reader.Unplug());
    const std::string strLost = "Reader lost: " + Port() + " (waiting for it)";
    ASSERT_TRUE(m_view.RunUntil([&] { return !m_view.m_told.empty(); })) << m_view.m_strTitle;
    m_controller.ReaderStateChanged(true);
    m_controller.ReaderStateChanged(true);
    m_view.RunQueued();
    EXPECT_EQ(m_view.m_told, std::vector<std::string>{"line: *** " + strLost + " ***"});
    EXPECT_EQ(m_view.m_strTitle, "Velkor - Fennrake - " + strLost);
    EXPECT_EQ(m_view.m_strTip, strLost);
    EXPECT_EQ(m_view.m_nTrayIcon, IDI_TRAY_LOST);
    EXPECT_TRUE(m_controller.IsConnected());
    m_controller.OnDisconnect();
    EXPECT_EQ(m_view.m_strTitle, "Velkor - Fennrake");
    EXPECT_EQ(m_view.m_nTrayIcon, IDI_TRAY);
}

}  // namespace
