// The main window, the tray icon and the About box, driven through their widgets on a real X server
// (xvfb-run), with trayer as the notification area where a test needs one.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include "platform/messagebox.h"
#include "resources/resourceids.h"
#include "tests/desktop.h"
#include "tests/testsupport.h"
#include "tests/uisupport.h"
#include "tests/xscreen.h"
#include "ui/portdevicetext.h"
#include "platform/portopenerror.h"
#include "ui/qt/aboutdlg.h"
#include "ui/qt/icons.h"
#include "ui/qt/label.h"
#include "ui/qt/optionensheet.h"
#include "ui/qt/qttranslations.h"
#include "ui/qt/skarndlg.h"
#include "ui/settingsnotice.h"

extern char** environ;

namespace {

using namespace std::literals;
using namespace uitest;
namespace fs = std::filesystem;

class MainWindowTest : public testing::Test {
protected:
    MainWindowTest() {
        CRegistry(kSkarnPortsKey).WriteString("COM3", m_pty.SlavePath());
        CRegSkarn reg;
        reg.SetPort(3);
    }

    // The terminal as the status names it: "pts/4".
    std::string PtyName() const { return fs::canonical(m_pty.SlavePath()).string().substr(5); }

    bool MenuIsConnected(CSkarnDlg& dlg) {
        return !dlg.Action(ID_ACTION_CONNECT)->isEnabled() && dlg.Action(ID_ACTION_DISCONNECT)->isEnabled() &&
               !dlg.Action(ID_SETTINGS)->isEnabled();
    }
    bool MenuIsDisconnected(CSkarnDlg& dlg) {
        return dlg.Action(ID_ACTION_CONNECT)->isEnabled() && !dlg.Action(ID_ACTION_DISCONNECT)->isEnabled() &&
               dlg.Action(ID_SETTINGS)->isEnabled();
    }

    CScopedHive m_hive;
    CPtyPair m_pty;
};

TEST_F(MainWindowTest, AutoConnectThatFailsShowsItsBoxBeforeTheWindow) {
    CRegSkarn reg;
    reg.SetAutoConnect(1);
    reg.SetPort(40);  // nothing there
    CSkarnDlg dlg;
    CModalWatcher watcher(&dlg);
    dlg.OnInitDialog();
    ASSERT_TRUE(watcher.Seen());
    EXPECT_EQ(
        watcher.Seen()->text,
        "Unable to open serial port.\nCOM40: no serial device is assigned to this port or detected for it.");
    EXPECT_EQ(watcher.Seen()->title, "Skarn");
    EXPECT_FALSE(watcher.Seen()->bMainVisible);
    dlg.show();
    EXPECT_FALSE(dlg.IsConnected());
    EXPECT_TRUE(MenuIsDisconnected(dlg));
}

TEST_F(MainWindowTest, WithoutAutoConnectNoBoxAppears) {
    CSkarnDlg dlg;
    CModalWatcher watcher(&dlg);
    dlg.OnInitDialog();
    dlg.show();
    QTest::qWait(200);
    EXPECT_FALSE(watcher.Seen());
    EXPECT_FALSE(dlg.IsConnected());
}

// The notices that are up now, closed.
std::vector<ModalSeen> TakeNotices(QWidget* pMain) {
    std::vector<ModalSeen> seen;
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        auto* pBox = qobject_cast<QMessageBox*>(pWidget);
        if (!pBox || !pBox->isVisible())
            continue;
        EXPECT_FALSE(pBox->isModal()) << "a notice holds nothing up";
        EXPECT_TRUE(pBox->testAttribute(Qt::WA_ShowWithoutActivating)) << "a notice takes no keystrokes";
        seen.push_back(ModalSeen{pBox->windowTitle(), pBox->text(), pBox->icon(), pMain->isVisible()});
        pBox->close();
    }
    return seen;
}

// A settings file that a crash damaged is repaired at start (AutoConnect and the port survive); the
// window connects and tells the user once, naming where the damaged file was saved.
TEST_F(MainWindowTest, ADamagedSettingsFileIsToldAtStartNamingItsCopy) {
    const std::string strDamaged =
        "REGEDIT4\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Fennrake\\Skarn\\Ports]\n"
        "\"COM3\"=\"" +
        m_pty.SlavePath() +
        "\"\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Fennrake\\Skarn]\n"
        "\"Port\"=dword:00000003\n"
        "\"AutoConnect\"=dword:00000001\n"
        "\"BaudRate\"=dwo\x01\x02";
    m_hive.WriteUserFile(strDamaged);
    CSkarnDlg dlg;
    dlg.OnInitDialog();
    const std::vector<ModalSeen> boxes = TakeNotices(&dlg);
    ASSERT_EQ(boxes.size(), 1u);
    const fs::path copy = m_hive.UserFile().string() + ".bad";
    EXPECT_EQ(boxes[0].text.toStdString(), DamagedCopyNotice(dlg.UiLanguage(), copy));
    EXPECT_NE(boxes[0].text.toStdString().find(copy.string()), std::string::npos);
    EXPECT_EQ(boxes[0].title, "Skarn");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(ReadFile(copy), strDamaged);
    EXPECT_TRUE(dlg.IsConnected());
    dlg.OnDisconnect();
}

// A locked-down kiosk: the user's settings folder cannot be written. The user's file and the
// administrator's preset are read all the same, so the gate connects; the user is told once, at
// start, that settings cannot be saved and why, without holding up the connection.
TEST_F(MainWindowTest, SettingsThatCannotBeSavedAreToldAtStartAndThePresetStillConnects) {
    m_hive.WritePresetFile(
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Fennrake\\Skarn]\n"
        "\"AutoConnect\"=dword:00000001\n");
    std::string strText = m_hive.ReadUserFile();     // every value, Port 3 on the pseudo-terminal
    strText.erase(strText.find("\"AutoConnect\""));  // the preset decides
    m_hive.WriteUserFile(strText);
    fs::remove(m_hive.UserFile().string() + ".lock");
    CUnwritableFolder folder(m_hive.UserFile().parent_path());
    if (!folder.Works())
        GTEST_SKIP() << "no way here to make a folder that root cannot write";
    CSkarnDlg dlg;
    dlg.OnInitDialog();
    const std::vector<ModalSeen> boxes = TakeNotices(&dlg);
    ASSERT_EQ(boxes.size(), 1u);
    const std::string strNotice =
        SaveFailedNotice(dlg.UiLanguage(), m_hive.UserFile().parent_path(), folder.Errno());
    EXPECT_EQ(boxes[0].text.toStdString(), strNotice);
    EXPECT_NE(strNotice.find(m_hive.UserFile().parent_path().string() + ": " + std::strerror(folder.Errno())),
              std::string::npos);
    EXPECT_EQ(boxes[0].title, "Skarn");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(dlg.IsConnected());
    dlg.OnDisconnect();
    EXPECT_EQ(ReadFile(m_hive.UserFile()), strText);
}

// The share of the pixels of a shown top-level widget that the screen shows as the widget paints them.
double ShareShownOnScreen(QWidget* pWindow) {
    const QImage painted = pWindow->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = pWindow->mapToGlobal(QPoint(0, 0));
    const std::vector<uint32_t> screen =
        xscreen::ScreenPixels(origin.x(), origin.y(), painted.width(), painted.height());
    if (screen.empty())
        return 0;
    size_t nSame = 0;
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x)
            nSame +=
                (painted.pixel(x, y) & 0xFFFFFF) == screen[size_t(y) * size_t(painted.width()) + size_t(x)];
    }
    return double(nSame) / double(screen.size());
}

// A notice from the reception thread (a log file that cannot be written) while the user works in the
// window under a window manager: without a tray icon it is a line in the text area, which the screen
// shows at once, and no window comes up; the keyboard focus stays where it was, so that the next scan
// is not typed into anything else.
TEST_F(MainWindowTest, ANoticeIsALineInTheTextAreaAndLeavesTheFocusWhereItWas) {
    CWindowManager wm;
    if (!wm.Running())
        GTEST_SKIP() << "openbox is needed";
    CSkarnDlg dlg;
    dlg.OnInitDialog();
    ASSERT_TRUE(ShowUnderWindowManager(dlg));
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.DataView()->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return xscreen::InputFocus() == dlg.winId(); }));
    QStringList lines;
    for (int nRun = 0; nRun < 3; ++nRun) {
        SCOPED_TRACE(nRun);
        const std::string strText = "Cannot write to the log file " + std::to_string(nRun);
        std::thread reception([&] {
            dlg.Controller().Notice(strText + "\n\nThe records are kept.", "Skarn",
                                    CSkarnOwner::kIconWarning);
        });
        reception.join();
        lines << QString::fromStdString("*** " + strText + " The records are kept. ***");
        ASSERT_TRUE(WaitUntil([&] { return dlg.DataView()->toPlainText() == lines.join('\n'); }))
            << dlg.DataView()->toPlainText().toStdString();
        EXPECT_TRUE(WaitUntil([&] { return ShareShownOnScreen(&dlg) > 0.98; }, 3s))
            << "the screen shows " << ShareShownOnScreen(&dlg) * 100 << "% of the window";
        QTest::qWait(300);  // time for a focus change to arrive
        EXPECT_EQ(xscreen::InputFocus(), dlg.winId()) << "the notice took the keyboard focus";
        EXPECT_EQ(QApplication::activeWindow(), &dlg);
        EXPECT_TRUE(dlg.DataView()->hasFocus());
        for (QWidget* pWidget : QApplication::topLevelWidgets())
            EXPECT_TRUE(pWidget == &dlg || !pWidget->isVisible()) << "a window came up";
    }
}

// The About box, the settings sheet and the boxes ask the window manager for a close button only: no
// minimize and no maximize button, as dialogs have on Windows. openbox shows what it allows in
// _NET_WM_ALLOWED_ACTIONS: it leaves out maximizing, since each has a fixed size; minimizing it allows
// every dialog, whatever the dialog asks for.
TEST_F(MainWindowTest, DialogsAskForACloseButtonOnly) {
    CWindowManager wm;
    if (!wm.Running())
        GTEST_SKIP() << "openbox is needed";
    CSkarnDlg dlg;
    dlg.OnInitDialog();
    ASSERT_TRUE(ShowUnderWindowManager(dlg));
    const xscreen::CXConnection conn;
    auto atom = [&](const char* pszName) { return uint32_t(conn.Atom(pszName)); };
    struct Case {
        const char* pszName;
        std::function<QWidget*()> open;
    };
    const Case cases[] = {
        {"About box", [&]() -> QWidget* { return new CAboutDlg(&dlg); }},
        {"settings sheet", [&]() -> QWidget* { return new COptionenSheet(&dlg); }},
        {"box",
         [&]() -> QWidget* {
             ShowNoticeBox(&dlg, "Text", "Skarn", MessageIcon::Warning);
             for (QWidget* pWidget : QApplication::topLevelWidgets()) {
                 if (auto* pBox = qobject_cast<QMessageBox*>(pWidget); pBox && pBox->isVisible())
                     return pBox;
             }
             return nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        QPointer<QWidget> pDialog = c.open();
        ASSERT_TRUE(pDialog);
        ASSERT_TRUE(ShowUnderWindowManager(*pDialog));
        std::vector<uint32_t> actions;
        ASSERT_TRUE(WaitUntil([&] {
            return !(actions = xscreen::Property32(pDialog->winId(), "_NET_WM_ALLOWED_ACTIONS")).empty();
        }));
        auto allowed = [&](const char* pszAction) {
            return std::find(actions.begin(), actions.end(), atom(pszAction)) != actions.end();
        };
        EXPECT_TRUE(allowed("_NET_WM_ACTION_CLOSE"));
        EXPECT_FALSE(allowed("_NET_WM_ACTION_MAXIMIZE_HORZ"));
        EXPECT_FALSE(allowed("_NET_WM_ACTION_MAXIMIZE_VERT"));
        // flags, functions, decorations: with both fields given, neither asks for "all" (bit 0), nor
        // minimize or maximize (functions bits 3, 4; decorations bits 5, 6).
        const std::vector<uint32_t> motif = xscreen::Property32(pDialog->winId(), "_MOTIF_WM_HINTS");
        ASSERT_GE(motif.size(), 3u);
        EXPECT_EQ(motif[0] & 3u, 3u);
        EXPECT_EQ(motif[1] & (1u | 1u << 3 | 1u << 4), 0u) << std::hex << motif[1];
        EXPECT_NE(motif[1] & (1u << 5), 0u) << "the close function";
        EXPECT_EQ(motif[2] & (1u | 1u << 5 | 1u << 6), 0u) << std::hex << motif[2];
        delete pDialog;
    }
}

TEST_F(MainWindowTest, MenusFollowTheConnectionAndClearWindowEmptiesTheView) {
    CSkarnDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    EXPECT_TRUE(MenuIsDisconnected(dlg));
    dlg.Action(ID_ACTION_CONNECT)->trigger();
    ASSERT_TRUE(dlg.IsConnected());
    EXPECT_TRUE(MenuIsConnected(dlg));

    m_pty.Write("first\rsecond\r");
    ASSERT_TRUE(WaitUntil([&] { return dlg.DataView()->toPlainText() == "first\nsecond"; }))
        << dlg.DataView()->toPlainText().toStdString();
    dlg.Action(ID_ACTION_CLEARWINDOW)->trigger();
    EXPECT_EQ(dlg.DataView()->toPlainText(), "");
    m_pty.Write("third\r");
    ASSERT_TRUE(WaitUntil([&] { return dlg.DataView()->toPlainText() == "third"; }))
        << dlg.DataView()->toPlainText().toStdString();
    EXPECT_EQ(dlg.DataView()->Caret(), (TextPosition{0, 5})) << "the caret is at the end";

    dlg.Action(ID_ACTION_DISCONNECT)->trigger();
    EXPECT_FALSE(dlg.IsConnected());
    EXPECT_TRUE(MenuIsDisconnected(dlg));
}

// Records R<first> to R<last - 1>, each with its terminator, and the lines they make.
std::string NumberedRecords(int nFirst, int nLast) {
    std::string str;
    for (int i = nFirst; i < nLast; ++i)
        str += "R" + std::to_string(i) + "\r";
    return str;
}
QString NumberedLines(int nFirst, int nLast) {
    QStringList lines;
    for (int i = nFirst; i < nLast; ++i)
        lines << "R" + QString::number(i);
    return lines.join('\n');
}

// A burst from the reader is shown in batches. While the window is hidden in the tray or minimized,
// nothing is added to the view; what arrived meanwhile is there when the window shows again, every
// record on its own line, in order, with the caret at the end and in view.
TEST_F(MainWindowTest, BatchesKeepEveryRecordInOrderAcrossHideAndShow) {
    struct Case {
        const char* pszName;
        bool bTray;
    };
    for (const Case& c : {Case{"hidden in the tray", true}, Case{"minimized without a tray", false}}) {
        SCOPED_TRACE(c.pszName);
        std::optional<CTrayHost> tray;
        if (c.bTray)
            tray.emplace();
        if (c.bTray != QSystemTrayIcon::isSystemTrayAvailable()) {
            ADD_FAILURE() << "trayer is needed as the notification area, and none may run without it";
            continue;
        }
        CSkarnDlg dlg;
        dlg.OnInitDialog();
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        dlg.OnConnect();
        ASSERT_TRUE(dlg.IsConnected());
        CRecordView* pView = dlg.DataView();

        m_pty.Write(NumberedRecords(0, 2000));
        ASSERT_TRUE(WaitUntil([&] { return pView->LineCount() == 2000; }, 10s)) << pView->LineCount();
        EXPECT_EQ(pView->toPlainText(), NumberedLines(0, 2000));

        dlg.OnSysCommand(SC_MINIMIZE);
        ASSERT_TRUE(WaitUntil([&] { return c.bTray ? !dlg.isVisible() : dlg.isMinimized(); }));
        m_pty.Write(NumberedRecords(2000, 5000));
        ASSERT_TRUE(WaitUntil([&] { return pView->Waiting() == 3000; }, 10s)) << pView->Waiting();
        QTest::qWait(200);  // several frames
        EXPECT_EQ(pView->LineCount(), 2000) << "lines were added while the window was hidden";

        if (c.bTray) {
            dlg.OnTrayOpen();
        } else {
            dlg.OnSysCommand(SC_RESTORE);
        }
        ASSERT_TRUE(WaitUntil([&] { return pView->LineCount() == 5000; }, 10s)) << pView->LineCount();
        EXPECT_EQ(pView->toPlainText(), NumberedLines(0, 5000));
        EXPECT_EQ(pView->Waiting(), 0u);
        EXPECT_EQ(pView->Caret(), (TextPosition{4999, 5})) << "the caret is at the end";
        QScrollBar* pBar = pView->verticalScrollBar();
        EXPECT_TRUE(WaitUntil([&] { return pBar->maximum() > 0 && pBar->value() == pBar->maximum(); }))
            << "the newest line is in view: " << pBar->value() << " of " << pBar->maximum();
        dlg.OnDisconnect();
    }
}

// Clear Window empties the view, records that were delivered before it and wait for the next batch
// included: they do not come back after it.
TEST_F(MainWindowTest, ClearWindowDropsRecordsThatWaitForTheNextBatch) {
    CSkarnDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CRecordView* pView = dlg.DataView();
    pView->QueueRecord("shown");
    ASSERT_TRUE(WaitUntil([&] { return pView->toPlainText() == "shown"; }));
    // Delivered in the same frame as Clear Window, before the window's thread got to them.
    pView->QueueRecord("before1");
    pView->QueueRecord("before2");
    EXPECT_EQ(pView->Waiting(), 2u);
    dlg.Action(ID_ACTION_CLEARWINDOW)->trigger();
    QTest::qWait(200);
    EXPECT_EQ(pView->toPlainText(), "");
    pView->QueueRecord("after");
    EXPECT_TRUE(WaitUntil([&] { return pView->toPlainText() == "after"; }))
        << pView->toPlainText().toStdString();
}

// The newest 100,000 lines are kept, whether the records that push older ones out come while the
// window is hidden (then only the newest of them wait) or while it is shown.
TEST(RecordView, KeepsTheNewestLinesThroughHiddenAndShownBatches) {
    const int nMax = CRecordView::kMaxLines;
    CRecordView view;
    for (int i = 0; i < nMax + 5; ++i)
        view.QueueRecord("R" + std::to_string(i));
    EXPECT_EQ(view.Waiting(), static_cast<size_t>(nMax));
    QTest::qWait(100);
    EXPECT_EQ(view.toPlainText(), "") << "nothing is laid out before the view shows";
    view.show();
    ASSERT_TRUE(WaitUntil([&] { return view.Waiting() == 0; }, 20s));
    EXPECT_EQ(view.LineCount(), nMax);
    EXPECT_EQ(view.Line(0), "R5");
    EXPECT_EQ(view.Line(view.LineCount() - 1), "R" + QString::number(nMax + 4));
    for (int i = nMax + 5; i < nMax + 15; ++i)
        view.QueueRecord("R" + std::to_string(i));
    ASSERT_TRUE(WaitUntil([&] { return view.Waiting() == 0; }));
    EXPECT_EQ(view.LineCount(), nMax);
    EXPECT_EQ(view.Line(0), "R15");
    EXPECT_EQ(view.Line(view.LineCount() - 1), "R" + QString::number(nMax + 14));
}

// A reader that ends its lines with CR LF while the terminator is CR leaves a line feed at the front of
// each record; a record may hold a CR when the terminator is LF. Each record still takes one line.
TEST_F(MainWindowTest, EveryRecordTakesExactlyOneLine) {
    CSkarnDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    dlg.OnConnect();
    ASSERT_TRUE(dlg.IsConnected());
    m_pty.Write("A1\r\nB2\r\nC\n3\r");
    const QString lf(QChar(0x240A));  // the symbol for a line feed
    const QString expected = "A1\n" + lf + "B2\n" + lf + "C" + lf + "3";
    EXPECT_TRUE(WaitUntil([&] { return dlg.DataView()->toPlainText() == expected; }))
        << dlg.DataView()->toPlainText().toStdString();
    EXPECT_EQ(dlg.DataView()->LineCount(), 3);
    const QFont shown = dlg.DataView()->font(), dialog = dlg.font();
    EXPECT_EQ(shown.family(), dialog.family()) << "the text area shows the dialog's font";
    EXPECT_EQ(shown.pointSizeF(), dialog.pointSizeF());
    EXPECT_EQ(shown.weight(), dialog.weight());
    dlg.OnDisconnect();
}

// Control characters inside a record each show as a symbol of their own, with the fonts this machine
// has: each symbol has ink, no two look alike, the ink stays within the places that the caret and the
// mouse use, and a selection copies the symbols' pictures, never the control characters.
TEST_F(MainWindowTest, ControlCharactersInARecordShowAsDistinctSymbols) {
    CSkarnDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.OnConnect();
    ASSERT_TRUE(dlg.IsConnected());
    m_pty.Write("A\n\x1b\b\x0fZ\r");  // the terminator is CR: a CR inside comes on the engine's route below
    CRecordView* pView = dlg.DataView();
    ASSERT_TRUE(WaitUntil([&] { return pView->LineCount() == 1; }));
    dlg.OnDisconnect();
    dlg.Controller().AppendRecordLine(
        "B\r\x15"
        "C");
    ASSERT_TRUE(WaitUntil([&] { return pView->LineCount() == 2; }));
    pView->clearFocus();  // no caret in the picture
    QTest::qWait(50);

    struct Symbol {
        const char* pszName;
        TextPosition pos;
    };
    const Symbol symbols[] = {{"LF", {0, 1}},     {"ESC", {0, 2}}, {"BS", {0, 3}},
                              {"Ctrl-O", {0, 4}}, {"CR", {1, 1}},  {"Ctrl-U", {1, 2}}};
    const QImage image = pView->viewport()->grab().toImage();
    const QRgb background = pView->palette().color(QPalette::Base).rgb();
    const int nHeight = QFontMetrics(pView->font()).lineSpacing();
    auto cell = [&](TextPosition pos) {
        const int x = static_cast<int>(std::floor(pView->XOf(pos)));
        const int xEnd = static_cast<int>(std::ceil(pView->XOf({pos.nLine, pos.nColumn + 1})));
        return image.copy(x, CRecordView::kMargin + pos.nLine * nHeight, xEnd - x, nHeight);
    };
    auto inked = [&](const QImage& part) {
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                if (part.pixel(x, y) != background)
                    return true;
        return false;
    };
    // The dark pixels of a cell, cut to where they are: what a reader sees, wherever in its cell it lies.
    auto shape = [](const QImage& part) {
        QRect ink;
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                if (qGray(part.pixel(x, y)) < 128)
                    ink |= QRect(x, y, 1, 1);
        QImage mask(ink.size(), QImage::Format_Mono);
        for (int y = 0; y < ink.height(); ++y)
            for (int x = 0; x < ink.width(); ++x)
                mask.setPixel(x, y, qGray(part.pixel(ink.x() + x, ink.y() + y)) < 128 ? 1 : 0);
        return mask;
    };
    std::vector<QImage> cells;
    for (const Symbol& symbol : symbols) {
        cells.push_back(shape(cell(symbol.pos)));
        EXPECT_TRUE(inked(cell(symbol.pos))) << symbol.pszName << " shows nothing";
        for (size_t i = 0; i + 1 < cells.size(); ++i)
            EXPECT_NE(cells[i], cells.back()) << symbol.pszName << " looks like " << symbols[i].pszName;
    }
    for (int nLine : {0, 1}) {
        const int xEnd = static_cast<int>(std::ceil(pView->XOf({nLine, 99}))) + 1;
        const QImage after =
            image.copy(xEnd, CRecordView::kMargin + nLine * nHeight, image.width() - xEnd, nHeight);
        EXPECT_FALSE(inked(after)) << "line " << nLine << " draws beyond its width";
    }

    // The mouse finds the places where the symbols are drawn.
    for (const Symbol& symbol : symbols) {
        const qreal x = pView->XOf(symbol.pos),
                    dWidth = pView->XOf({symbol.pos.nLine, symbol.pos.nColumn + 1}) - x;
        const int y = CRecordView::kMargin + symbol.pos.nLine * nHeight + nHeight / 2;
        QTest::mouseClick(pView->viewport(), Qt::LeftButton, {}, QPoint(static_cast<int>(x + dWidth / 4), y));
        EXPECT_EQ(pView->Caret(), symbol.pos) << symbol.pszName << ", left half";
        QTest::mouseClick(pView->viewport(), Qt::LeftButton, {},
                          QPoint(static_cast<int>(x + dWidth * 3 / 4), y));
        EXPECT_EQ(pView->Caret(), (TextPosition{symbol.pos.nLine, symbol.pos.nColumn + 1}))
            << symbol.pszName << ", right half";
    }

    pView->SelectAll();
    pView->Copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QString::fromUtf16(u"A\u240A\u241B\u2408\u240FZ\nB\u240D\u2415C"));
}

TEST_F(MainWindowTest, ExitWhileConnectedDisconnectsAndTheLogHoldsEveryRecord) {
    CRegSkarn reg;
    reg.SetToFile(1);
    reg.SetToFilename((m_hive.Dir() / "log.txt").string());
    CSkarnDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    dlg.Action(ID_ACTION_CONNECT)->trigger();
    ASSERT_TRUE(dlg.IsConnected());
    m_pty.Write("A1\rB2\rC3\r");
    ASSERT_TRUE(WaitUntil([&] { return dlg.DataView()->LineCount() == 3; }));
    CModalWatcher watcher(&dlg);
    dlg.Action(ID_ACTION_EXIT)->trigger();
    QTest::qWait(100);
    EXPECT_FALSE(watcher.Seen()) << "no box on the way out";
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.IsConnected());
    EXPECT_EQ(ReadFile(m_hive.Dir() / "log.txt"), "A1\rB2\rC3\r");
}

TEST_F(MainWindowTest, EnterAndEscapeDoNotEndTheWindow) {
    CSkarnDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(dlg.DataView(), key);
        QTest::keyClick(&dlg, key);
    }
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(MainWindowTest, WideningTheWindowMovesTheRightEdgesAlong) {
    CSkarnDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QRect data = dlg.DataView()->geometry(), line = dlg.Line()->geometry();
    dlg.resize(dlg.width() + 50, dlg.height());
    ASSERT_TRUE(WaitUntil([&] { return dlg.DataView()->geometry() != data; }));
    const QRect dataAfter = dlg.DataView()->geometry(), lineAfter = dlg.Line()->geometry();
    EXPECT_EQ(dataAfter.right(), data.right() + 50);
    EXPECT_EQ(lineAfter.right(), line.right() + 50);
    EXPECT_EQ(dataAfter.topLeft(), data.topLeft());
    EXPECT_EQ(dataAfter.bottom(), data.bottom());
    EXPECT_EQ(lineAfter.topLeft(), line.topLeft());
    EXPECT_EQ(lineAfter.height(), line.height());
}

// Asks the window manager to maximize a client window or to restore it, as the title bar's button does.
void RequestMaximized(uint32_t window, bool bMaximized) {
    xscreen::CXConnection conn;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = conn.Atom("_NET_WM_STATE");
    event.data.data32[0] = bMaximized ? 1 : 0;  // add or remove
    event.data.data32[1] = conn.Atom("_NET_WM_STATE_MAXIMIZED_VERT");
    event.data.data32[2] = conn.Atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    event.data.data32[3] = 1;  // asked by an application
    xcb_send_event(conn.get(), 0, conn.Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    conn.Sync();
}

// The window manager moves the window as it resizes it; the text area must follow the window's size
// whatever order the move and the resize reach the program in: its right and bottom edges 4 pixels
// inside the window's outer edges, never beyond the window.
TEST_F(MainWindowTest, MaximizedAndRestoredByTheWindowManagerTheTextAreaFitsTheWindow) {
    CWindowManager wm;
    if (!wm.Running())
        GTEST_SKIP() << "openbox is needed as the window manager";
    CSkarnDlg dlg;
    dlg.OnInitDialog();
    dlg.move(120, 90);
    ASSERT_TRUE(ShowUnderWindowManager(dlg));
    const QWidget* pClient = dlg.DataView()->parentWidget();
    for (int i = 0; i < 6; ++i) {
        for (const bool bMaximized : {true, false}) {
            const QSize before = dlg.size();
            RequestMaximized(static_cast<uint32_t>(dlg.winId()), bMaximized);
            ASSERT_TRUE(WaitUntil([&] { return dlg.isMaximized() == bMaximized && dlg.size() != before; }))
                << "try " << i << (bMaximized ? ": not maximized" : ": not restored");
            // The window manager may have a last word on place and size after the state: the area
            // follows every such change, so it is waited for (and the checks below say what is wrong
            // when it never comes).
            auto measure = [&] {
                struct {
                    QRect data, client;
                    int nRight, nBottom;
                } m{dlg.DataView()->geometry(), pClient->rect(), 0, 0};
                const QRect frame = dlg.frameGeometry(), inner = dlg.geometry();
                m.nRight = std::min(m.client.width() + (frame.right() - inner.right()) - 4, m.client.width());
                m.nBottom =
                    std::min(m.client.height() + (frame.bottom() - inner.bottom()) - 4, m.client.height());
                return m;
            };
            auto fits = [&] {
                const auto m = measure();
                return m.client.contains(m.data) && m.data.x() + m.data.width() == m.nRight &&
                       m.data.y() + m.data.height() == m.nBottom;
            };
            WaitUntil(fits);
            QTest::qWait(150);  // a later change of the window manager's, if any, comes in this time
            WaitUntil(fits);
            const auto m = measure();
            const QRect data = m.data, client = m.client;
            const std::string strTry = "try " + std::to_string(i) + (bMaximized ? " maximized" : " restored");
            EXPECT_TRUE(client.contains(data)) << strTry << ": the text area reaches out of the window";
            EXPECT_EQ(data.x() + data.width(), m.nRight) << strTry;
            EXPECT_EQ(data.y() + data.height(), m.nBottom) << strTry;
        }
    }
}

TEST_F(MainWindowTest, MinimizedWhileConnectedTheWindowGoesIntoTheTray) {
    CTrayHost tray;
    if (!tray.Running())
        GTEST_SKIP() << "trayer is needed as the notification area";
    CSkarnDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.Action(ID_ACTION_CONNECT)->trigger();
    ASSERT_TRUE(dlg.IsConnected());

    dlg.showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return !dlg.isVisible() && dlg.TrayIcon()->isVisible(); }));
    EXPECT_EQ(dlg.TrayIcon()->toolTip().toStdString(), "Connected: COM03 - " + PtyName());

    struct MenuState {
        bool bConnect, bDisconnect, bSettings;
    };
    auto menuState = [&] {
        std::unique_ptr<QMenu> pMenu = dlg.LoadTrayMenu();
        std::map<unsigned, bool> enabled;
        for (QAction* pAction : pMenu->actions())
            enabled[pAction->data().toUInt()] = pAction->isEnabled();
        EXPECT_TRUE(enabled[ID_TRAY_OPEN] && enabled[ID_TRAY_EXIT]);
        return MenuState{enabled[ID_TRAY_CONNECT], enabled[ID_TRAY_DISCONNECT], enabled[ID_TRAY_SETTINGS]};
    };
    const MenuState connected = menuState();
    EXPECT_FALSE(connected.bConnect);
    EXPECT_TRUE(connected.bDisconnect);
    EXPECT_FALSE(connected.bSettings);
    dlg.OnCommand(ID_TRAY_DISCONNECT);  // from the tray menu: the window stays hidden, the tip follows
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.TrayIcon()->toolTip(), "Disconnected");
    const MenuState disconnected = menuState();
    EXPECT_TRUE(disconnected.bConnect);
    EXPECT_FALSE(disconnected.bDisconnect);
    EXPECT_TRUE(disconnected.bSettings);

    // A right press on the icon opens the tray menu at the cursor; its "&Open" brings the window back
    // and removes the icon.
    ASSERT_TRUE(WaitUntil([&] { return dlg.TrayIcon()->geometry().isValid(); }));
    std::optional<QPoint> iconCenter;
    ASSERT_TRUE(WaitUntil([&] {
        return (iconCenter = FindViewableWindowCenter(dlg.TrayIcon()->geometry().size())).has_value();
    })) << "no tray icon window on the screen";
    std::map<unsigned, bool> shown;
    QTimer menuWatch;
    QObject::connect(&menuWatch, &QTimer::timeout, [&] {
        auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!pMenu)
            return;
        menuWatch.stop();
        for (QAction* pAction : pMenu->actions())
            shown[pAction->data().toUInt()] = pAction->isEnabled();
        QTest::keyClick(pMenu, Qt::Key_O);  // "&Open"
    });
    menuWatch.start(20);
    ClickAt(*iconCenter, 3);
    ASSERT_TRUE(WaitUntil([&] { return dlg.isVisible(); }));
    EXPECT_FALSE(dlg.TrayIcon()->isVisible());
    EXPECT_TRUE(shown[ID_TRAY_CONNECT]);
    EXPECT_FALSE(shown[ID_TRAY_DISCONNECT]);
    EXPECT_TRUE(shown[ID_TRAY_OPEN]);

    // So does a left press.
    dlg.showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return !dlg.isVisible() && dlg.TrayIcon()->isVisible(); }));
    EXPECT_EQ(dlg.TrayIcon()->toolTip(), "Disconnected");
    ASSERT_TRUE(WaitUntil([&] { return dlg.TrayIcon()->geometry().isValid(); }));
    ASSERT_TRUE(WaitUntil([&] {
        return (iconCenter = FindViewableWindowCenter(dlg.TrayIcon()->geometry().size())).has_value();
    }));
    ClickAt(*iconCenter, 1);
    ASSERT_TRUE(WaitUntil([&] { return dlg.isVisible(); }));
    EXPECT_FALSE(dlg.TrayIcon()->isVisible());
}

// While a modal window of the program is open, the tray icon only brings it forward: no menu opens and
// the main window stays in the tray. Commands that come anyway (from a menu opened before) do nothing
// but Open and Exit, and a close request ends the modal window first, then runs the close path.
TEST_F(MainWindowTest, WhileAModalWindowIsOpenTheTrayAndTheCommandsWaitForIt) {
    CTrayHost tray;
    if (!tray.Running())
        GTEST_SKIP() << "trayer is needed as the notification area";
    struct Case {
        const char* pszName;
        const char* pszClass;  // of the modal window
        bool bConnected;       // while it is open
        std::function<void(CSkarnDlg&)> open;
        std::function<void(CSkarnDlg&)> requestClose;
    };
    const fs::path log = m_hive.Dir() / "log.txt";
    const std::vector<Case> cases = {
        {"the settings sheet, tray Exit", "COptionenSheet", false,
         [](CSkarnDlg& d) { d.OnCommand(ID_TRAY_SETTINGS); },
         [](CSkarnDlg& d) { d.OnCommand(ID_TRAY_EXIT); }},
        {"the About box, Exit", "CAboutDlg", true, [](CSkarnDlg& d) { d.OnCommand(ID_INFO); },
         [](CSkarnDlg& d) { d.OnCommand(ID_ACTION_EXIT); }},
        {"a message box, a close request", "QMessageBox", true,
         [](CSkarnDlg& d) { d.Controller().MessageBox("Text", "Skarn", CSkarnOwner::kIconWarning); },
         [](CSkarnDlg& d) { d.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        fs::remove(log);
        CRegSkarn reg;
        reg.SetToFile(1);
        reg.SetToFilename(log.string());
        CSkarnDlg dlg;
        bool bClosed = false;
        QObject::connect(&dlg, &CSkarnDlg::Closed, [&] { bClosed = true; });
        dlg.OnInitDialog();
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        if (c.bConnected) {
            dlg.OnCommand(ID_ACTION_CONNECT);
            ASSERT_TRUE(dlg.IsConnected());
            m_pty.Write("A1\rB2\r");
            ASSERT_TRUE(WaitUntil([&] { return dlg.DataView()->toPlainText() == "A1\nB2"; }));
        }
        dlg.showMinimized();
        ASSERT_TRUE(WaitUntil([&] { return !dlg.isVisible() && dlg.TrayIcon()->isVisible(); }));
        ASSERT_TRUE(WaitUntil([&] { return dlg.TrayIcon()->geometry().isValid(); }));
        std::optional<QPoint> iconCenter;
        ASSERT_TRUE(WaitUntil([&] {
            return (iconCenter = FindViewableWindowCenter(dlg.TrayIcon()->geometry().size())).has_value();
        })) << "no tray icon window on the screen";

        bool bProbed = false;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            QWidget* pModal = QApplication::activeModalWidget();
            if (!pModal || !pModal->isVisible())
                return;
            probe.stop();
            bProbed = true;
            EXPECT_STREQ(pModal->metaObject()->className(), c.pszClass);
            for (uint8_t button : {3, 1}) {  // right, then left
                SCOPED_TRACE(button);
                ClickAt(*iconCenter, button);
                const bool bMenu =
                    WaitUntil([] { return QApplication::activePopupWidget() != nullptr; }, 500ms);
                EXPECT_FALSE(bMenu) << "a tray menu opened";
                if (QWidget* pMenu = QApplication::activePopupWidget())
                    pMenu->close();
                EXPECT_FALSE(dlg.isVisible()) << "the main window came out of the tray";
                EXPECT_TRUE(dlg.TrayIcon()->isVisible());
                EXPECT_EQ(QApplication::activeModalWidget(), pModal);
            }

            // A second modal window would open on top of this one: it is noted and ended.
            bool bNested = false;
            QTimer nested;
            QObject::connect(&nested, &QTimer::timeout, [&] {
                QWidget* pOther = QApplication::activeModalWidget();
                if (pOther && pOther != pModal && pOther->isVisible()) {
                    bNested = true;
                    if (auto* pDialog = qobject_cast<QDialog*>(pOther))
                        pDialog->reject();
                }
            });
            nested.start(20);
            const QString shown = dlg.DataView()->toPlainText();
            for (unsigned nID :
                 {ID_TRAY_CONNECT, ID_ACTION_CONNECT, ID_TRAY_DISCONNECT, ID_ACTION_DISCONNECT,
                  ID_TRAY_SETTINGS, ID_SETTINGS, ID_INFO, ID_ACTION_CLEARWINDOW, ID_TRAY_OPEN}) {
                SCOPED_TRACE(nID);
                dlg.OnCommand(nID);
                EXPECT_EQ(dlg.IsConnected(), c.bConnected);
                EXPECT_FALSE(dlg.isVisible());
            }
            dlg.OnSysCommand(IDM_ABOUTBOX);
            nested.stop();
            EXPECT_FALSE(bNested) << "a second modal window opened";
            EXPECT_EQ(dlg.DataView()->toPlainText(), shown);
            EXPECT_TRUE(pModal->isVisible());

            c.requestClose(dlg);
            EXPECT_FALSE(pModal->isVisible()) << "the close request left the modal window open";
            EXPECT_FALSE(bClosed) << "the close path ran under the modal window";
            if (auto* pDialog = qobject_cast<QDialog*>(pModal); pDialog && pDialog->isVisible())
                pDialog->reject();  // so that the test goes on
        });
        probe.start(20);
        c.open(dlg);
        EXPECT_TRUE(bProbed) << "no modal window came up";
        EXPECT_TRUE(WaitUntil([&] { return bClosed; })) << "the close path did not run";
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_FALSE(dlg.TrayIcon()->isVisible());
        EXPECT_FALSE(dlg.IsConnected());
        if (c.bConnected) {
            EXPECT_EQ(ReadFile(log), "A1\rB2\r");
        }
    }
}
TEST_F(MainWindowTest, WithoutANotificationAreaMinimizingMinimizes) {
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "a notification area is running";
    CSkarnDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.OnSysCommand(SC_MINIMIZE);
    QTest::qWait(100);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.isMinimized());
    EXPECT_FALSE(dlg.TrayIcon()->isVisible());
}

// The program itself, ended by a signal: it closes by its close path, so the log file is complete.
TEST_F(MainWindowTest, TheEndingSignalsRunTheClosePath) {
    for (int nSignal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(nSignal);
        const fs::path log = m_hive.Dir() / ("log" + std::to_string(nSignal) + ".txt");
        CRegSkarn reg;
        reg.SetAutoConnect(1);
        reg.SetToFile(1);
        reg.SetToFilename(log.string());
        // A handle of our own on the port, taken before the program makes it exclusive, shows when
        // the program has read what was sent.
        const int watch = ::open(m_pty.SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        const char* argv[] = {SKARN_EXECUTABLE, nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, SKARN_EXECUTABLE, nullptr, nullptr, const_cast<char**>(argv), environ),
                  0);
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(log); }, 10s)) << "the program did not connect";
        m_pty.Write("R1\rR2\r");
        ASSERT_TRUE(WaitUntil([&] {
            pollfd pfd{watch, POLLIN, 0};
            return ::poll(&pfd, 1, 0) == 0;
        }));
        ::kill(pid, nSignal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(watch);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(ReadFile(log), "R1\rR2\r");
    }
}

// A signal that comes while a box is open (here the failed auto-connect's) still ends the program.
TEST_F(MainWindowTest, AnEndingSignalClosesAnOpenBoxToo) {
    CRegSkarn reg;
    reg.SetAutoConnect(1);
    reg.SetPort(40);  // nothing there: the box comes up at start
    const char* argv[] = {SKARN_EXECUTABLE, nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, SKARN_EXECUTABLE, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    EXPECT_TRUE(WaitUntil([] { return ViewableWindowTitled("Skarn"); }, 10s)) << "the box did not come up";
    ::kill(pid, SIGTERM);
    int status = 0;
    const bool bEnded = WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10s);
    if (!bEnded) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    EXPECT_TRUE(bEnded);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The status names the port and the device; the title shows it while connected.
TEST_F(MainWindowTest, StatusTextShowsThePortAndTheDeviceWhileConnected) {
    CSkarnDlg dlg;
    dlg.OnInitDialog();
    const QString caption = dlg.windowTitle();
    EXPECT_EQ(dlg.GetStatusText(), "Disconnected");
    dlg.OnConnect();
    EXPECT_EQ(dlg.GetStatusText(), "Connected: COM03 - " + PtyName());
    EXPECT_EQ(dlg.windowTitle().toStdString(), caption.toStdString() + " - Connected: COM03 - " + PtyName());
    dlg.OnDisconnect();
    EXPECT_EQ(dlg.windowTitle(), caption);
    for (const auto& [nPort, pszText] : std::vector<std::pair<uint32_t, const char*>>{
             {3, "Connected: COM03"}, {40, "Connected: COM40"}, {123, "Connected: COM123"}}) {
        CRegistry(kSkarnPortsKey).WriteString(("COM" + std::to_string(nPort)).c_str(), m_pty.SlavePath());
        CRegSkarn().SetPort(nPort);
        dlg.OnConnect();
        EXPECT_EQ(dlg.GetStatusText(), pszText + (" - " + PtyName()));
        dlg.OnDisconnect();
    }
}

// The balloon that the tray shows (Qt's own where no notification service runs), if one is up.
bool BalloonShown() {
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        if (pWidget->isVisible() && QString(pWidget->metaObject()->className()) == "QBalloonTip")
            return true;
    }
    return false;
}

QImage IconImage(const QIcon& icon) {
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A reader pulled out while connected: the title and the tray tip say so, the tray icon changes, and
// the user is told once without a box (a line in the text area while the window shows, a balloon
// while it is in the tray). A new terminal behind the link (the reader on a pseudo-terminal) is not
// taken: the port stays lost until Disconnect, and Connect then shows it "Connected" with its
// device. Exit works while it is away, and the log file holds the records only.
TEST_F(MainWindowTest, AReaderLostAndBackIsShownAndToldOnce) {
    CTrayHost tray;
    CPluggedReader reader(m_hive.Dir() / "serial/by-id/usb-Test_Reader_R1-if00-port0");
    CRegistry(kSkarnPortsKey).WriteString("COM3", reader.Link().string());
    CRegSkarn reg;
    reg.SetToFile(1);
    reg.SetToFilename((m_hive.Dir() / "log.txt").string());
    CSkarnDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CModalWatcher watcher(&dlg);
    const QString caption = dlg.windowTitle();
    auto connectedText = [&] {
        return "Connected: COM03 - " + fs::canonical(reader.Pty().SlavePath()).string().substr(5) +
               ", usb-Test_Reader_R1-if00-port0";
    };
    const std::string strLost = dlg.UiLanguage() == Language::German
                                    ? "Lesegerät verloren: COM03 (warte darauf)"
                                    : "Reader lost: COM03 (waiting for it)";
    auto title = [&](const std::string& strStatus) {
        return caption + " - " + QString::fromStdString(strStatus);
    };

    dlg.OnConnect();
    ASSERT_TRUE(dlg.IsConnected());
    EXPECT_EQ(dlg.GetStatusText(), connectedText());
    EXPECT_EQ(dlg.windowTitle(), title(connectedText()));
    ASSERT_TRUE(reader.SendAndWaitUntilRead("R1\r"));
    ASSERT_TRUE(WaitUntil([&] { return dlg.DataView()->toPlainText() == "R1"; }));

    reader.Unplug();
    ASSERT_TRUE(WaitUntil([&] { return dlg.windowTitle() == title(strLost); }))
        << dlg.windowTitle().toStdString();
    EXPECT_EQ(dlg.GetStatusText(), strLost);
    EXPECT_EQ(dlg.DataView()->toPlainText().toStdString(), "R1\n*** " + strLost + " ***");
    EXPECT_TRUE(dlg.Action(ID_ACTION_DISCONNECT)->isEnabled());
    reader.PlugIn();
    QTest::qWait(1500);  // past the second after which a name is tried again
    EXPECT_EQ(dlg.windowTitle(), title(strLost)) << "the terminal behind the link was taken";
    dlg.OnDisconnect();
    ASSERT_FALSE(dlg.IsConnected());
    dlg.OnConnect();
    ASSERT_TRUE(dlg.IsConnected());
    EXPECT_EQ(dlg.windowTitle(), title(connectedText()));
    ASSERT_TRUE(reader.SendAndWaitUntilRead("R2\r"));
    ASSERT_TRUE(WaitUntil([&] { return dlg.DataView()->toPlainText().endsWith("\nR2"); }));
    EXPECT_EQ(dlg.DataView()->LineCount(), 3) << "one line for the loss, none for the return";

    if (tray.Running()) {
        dlg.showMinimized();
        ASSERT_TRUE(WaitUntil([&] { return !dlg.isVisible() && dlg.TrayIcon()->isVisible(); }));
        EXPECT_EQ(dlg.TrayIcon()->toolTip().toStdString(), connectedText());
        EXPECT_EQ(IconImage(dlg.TrayIcon()->icon()), IconImage(LoadIcon(IDI_TRAY)));
        reader.Unplug();
        ASSERT_TRUE(WaitUntil([&] { return dlg.TrayIcon()->toolTip().toStdString() == strLost; }));
        EXPECT_EQ(IconImage(dlg.TrayIcon()->icon()), IconImage(LoadIcon(IDI_TRAY_LOST)));
        if (QSystemTrayIcon::supportsMessages()) {
            EXPECT_TRUE(WaitUntil(BalloonShown)) << "no balloon in the tray";
        }
        EXPECT_EQ(dlg.DataView()->LineCount(), 3) << "told by the balloon, not in the hidden window";
    } else {
        reader.Unplug();
        ASSERT_TRUE(WaitUntil([&] { return dlg.windowTitle() == title(strLost); }));
    }
    dlg.OnCommand(ID_TRAY_EXIT);  // Exit while the reader is away
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.IsConnected());
    EXPECT_FALSE(dlg.TrayIcon()->isVisible());
    QTest::qWait(100);
    EXPECT_FALSE(watcher.Seen()) << "no box at any point";
    EXPECT_EQ(ReadFile(m_hive.Dir() / "log.txt"), "R1\rR2\r");
}

TEST_F(MainWindowTest, BothAboutCommandsOpenTheSameBox) {
    CSkarnDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    std::vector<ModalSeen> seen;
    for (const std::function<void()>& open : std::vector<std::function<void()>>{
             [&] { dlg.OnCommand(ID_INFO); }, [&] { dlg.OnSysCommand(IDM_ABOUTBOX); }}) {
        CModalWatcher watcher(&dlg);
        open();
        ASSERT_TRUE(watcher.Seen());
        seen.push_back(*watcher.Seen());
    }
    EXPECT_EQ(seen[0].className, "CAboutDlg");
    EXPECT_EQ(seen[1].className, "CAboutDlg");
    EXPECT_EQ(seen[0].title, seen[1].title);
    EXPECT_EQ(seen[0].title,
              dlg.UiLanguage() == Language::German ? "Info über Velkor..." : "About Velkor...");
}

// Run with LANGUAGE=de_AT: the German resources.
TEST_F(MainWindowTest, GermanTextsUnderAGermanUiLanguage) {
    CSkarnDlg dlg;
    if (dlg.UiLanguage() != Language::German)
        GTEST_SKIP() << "the UI language is not German (ctest runs this test again with LANGUAGE=de_AT)";
    EXPECT_EQ(dlg.Action(ID_ACTION_CLEARWINDOW)->text(), "&Puffer leeren");
    EXPECT_EQ(dlg.Action(ID_ACTION_EXIT)->text(), "&Beenden");
    EXPECT_EQ(dlg.Action(ID_SETTINGS)->text(), "&Einstellungen...");
    std::map<unsigned, QString> tray;
    const std::unique_ptr<QMenu> pTrayMenu = dlg.LoadTrayMenu();
    for (QAction* pAction : pTrayMenu->actions())
        tray[pAction->data().toUInt()] = pAction->text();
    EXPECT_EQ(tray[ID_TRAY_OPEN], "&Öffnen");
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);  // as in the settings sheet: Qt's own text
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), "Abbrechen");
    EXPECT_EQ(tray[ID_TRAY_EXIT], "B&eenden");
    CRegSkarn().SetPort(40);
    dlg.OnInitDialog();
    CModalWatcher watcher(&dlg);
    dlg.OnConnect();
    ASSERT_TRUE(watcher.Seen());
    EXPECT_EQ(watcher.Seen()->text.toStdString(),
              "Kann serielle Schnittstelle nicht öffnen.\nCOM40: Dieser Schnittstelle ist "
              "kein serielles Gerät zugeordnet, und keines wurde gefunden.");

    // Keystrokes on, but no X display for them: the warning is German too.
    CRegSkarn().SetPort(3);
    CRegSkarn().SetToWindow(1);
    const std::string strDisplay = std::getenv("DISPLAY");
    ::unsetenv("DISPLAY");
    dlg.OnConnect();
    ::setenv("DISPLAY", strDisplay.c_str(), 1);
    // A notice, which no key may be typed into: a line in the text area.
    ASSERT_TRUE(WaitUntil([&] {
        return dlg.DataView()->toPlainText().startsWith("*** Es können keine Tastendrücke erzeugt werden");
    })) << dlg.DataView()->toPlainText().toStdString();
    EXPECT_TRUE(TakeNotices(&dlg).empty());
    EXPECT_TRUE(dlg.IsConnected());
    dlg.OnDisconnect();
}

TEST(PortOpenError, TheSecondLineNamesTheDeviceTheCauseAndTheFix) {
    struct Case {
        CommOpenError error;
        Language language;
        std::string strText;
    };
    const Case cases[] = {
        {{CommOpenError::kDenied, "/dev/ttyUSB0", EACCES},
         Language::English,
         "/dev/ttyUSB0: permission denied. Add your user to the group dialout:\n    sudo adduser $USER "
         "dialout\nthen log out and in again."},
        {{CommOpenError::kDenied, "/dev/ttyUSB0", EACCES},
         Language::German,
         "/dev/ttyUSB0: Zugriff verweigert. Nehmen Sie Ihren Benutzer in die Gruppe dialout auf:\n    sudo "
         "adduser $USER dialout\nund melden Sie sich danach neu an."},
        {{CommOpenError::kHeld, "/dev/ttyS0", EBUSY, 4242},
         Language::English,
         "/dev/ttyS0: the port is in use by another program (process 4242)."},
        {{CommOpenError::kHeld, "/dev/ttyS0", EBUSY, 4242},
         Language::German,
         "/dev/ttyS0: Die Schnittstelle wird von einem anderen Programm verwendet (Prozess 4242)."},
        {{CommOpenError::kOther, "/dev/ttyS0", EIO}, Language::English, "/dev/ttyS0: Input/output error."},
        {{}, Language::English, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortOpenErrorText(c.error, c.language), c.strText);
}

TEST(Label, OperationsChangeWhatTheLabelKeeps) {
    CLabel label;
    label.SetLabelText("tag");
    EXPECT_EQ(label.SetBold(5).GetLogFont().lfWeight, 700);
    EXPECT_TRUE(label.font().bold());
    EXPECT_EQ(label.SetBold(0).GetLogFont().lfWeight, 400);
    EXPECT_EQ(label.SetUnderline(256).GetLogFont().lfUnderline, 0);  // only the low 8 bits count
    EXPECT_FALSE(label.font().underline());
    EXPECT_EQ(label.SetUnderline(1).GetLogFont().lfUnderline, 1);
    EXPECT_TRUE(label.font().underline());
    EXPECT_EQ(label.SetItalic(2).GetLogFont().lfItalic, 2);
    EXPECT_EQ(label.SetFontHeight(12).GetLogFont().lfHeight, -12);
    EXPECT_EQ(label.font().pixelSize(), 12);
    EXPECT_EQ(label.SetFaceName(std::string(40, 'F')).GetLogFont().strFaceName.size(), 31u);
    EXPECT_EQ(label.SetForeColor(0xFF0000).palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(label.SetSunkenEdge(1).frameShadow(), QFrame::Sunken);
    EXPECT_EQ(label.SetSunkenEdge(0).SetFrame(1).frameShape(), QFrame::Box);
}

TEST(Label, BlinkPhases) {
    CLabel label;
    label.SetLabelText("tag").SetBackColor(0x0000FF);
    label.BlinkText(true);
    EXPECT_EQ(label.BlinkMode(), 1);
    EXPECT_EQ(label.text(), "tag");  // shown for the first period
    label.OnTimer();
    EXPECT_EQ(label.text(), "");
    label.OnTimer();
    EXPECT_EQ(label.text(), "tag");
    label.OnTimer();
    label.BlinkText(false);  // stopped in the off phase: it stays empty
    EXPECT_EQ(label.text(), "");
    label.BlinkText(true);  // and the empty text is what blinks now
    label.OnTimer();
    label.OnTimer();
    EXPECT_EQ(label.text(), "");

    label.BlinkBackground(true);  // replaces the text blink
    EXPECT_EQ(label.BlinkMode(), 2);
    const QColor face = label.BackgroundNow();
    label.OnTimer();
    EXPECT_EQ(label.BackgroundNow(), QColor(255, 0, 0));
    label.OnTimer();
    EXPECT_EQ(label.BackgroundNow(), face);
}

// Takes the links that the desktop would open.
class CUrlCatcher : public QObject {
    Q_OBJECT
public:
    CUrlCatcher() {
        for (const char* pszScheme : {"https", "mailto"})
            QDesktopServices::setUrlHandler(pszScheme, this, "Open");
    }
    ~CUrlCatcher() override {
        for (const char* pszScheme : {"https", "mailto"})
            QDesktopServices::unsetUrlHandler(pszScheme);
    }
    QList<QUrl> m_urls;

public slots:
    void Open(const QUrl& url) { m_urls << url; }
};

TEST(Label, OnlyALinkTakesClicksAndShowsItsCursor) {
    CUrlCatcher catcher;
    CAboutDlg about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    for (CLabel* pLabel : {&about.m_WebLabel, &about.m_MailLabel}) {
        EXPECT_TRUE(pLabel->LinkEnabled());
        EXPECT_EQ(pLabel->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(pLabel->ForeColor(), 0xFF0000u);
        EXPECT_TRUE(pLabel->font().underline());
    }
    EXPECT_TRUE(about.m_WebLabel.text().startsWith("https://"));
    EXPECT_TRUE(about.m_MailLabel.text().startsWith("mailto:"));
    QTest::mouseClick(&about.m_WebLabel, Qt::LeftButton);
    QTest::mouseClick(&about.m_MailLabel, Qt::LeftButton);
    EXPECT_EQ(catcher.m_urls, (QList<QUrl>{QUrl(about.m_WebLabel.text()), QUrl(about.m_MailLabel.text())}));
    EXPECT_TRUE(about.isVisible()) << "the About box stays open";

    about.m_WebLabel.EnableLink(false);
    EXPECT_EQ(about.m_WebLabel.cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(&about.m_WebLabel, Qt::LeftButton);
    EXPECT_EQ(catcher.m_urls.size(), 2) << "a label that is no link opens nothing";
}

// Reached with the Tab key, a link opens with Enter or Space, and assistive technology finds it as a
// link it can press; a label that is no link takes neither the focus nor those keys.
TEST(Label, ALinkIsReachedWithTabAndOpensWithEnterOrSpace) {
    CUrlCatcher catcher;
    CAboutDlg about;
    about.show();
    about.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
    ASSERT_TRUE(qobject_cast<QPushButton*>(QApplication::focusWidget())) << "OK first, so that Enter closes";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &about.m_WebLabel);
    QTest::keyClick(&about.m_WebLabel, Qt::Key_Return);
    QTest::keyClick(&about.m_WebLabel, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &about.m_MailLabel);
    QTest::keyClick(&about.m_MailLabel, Qt::Key_Space);
    QTest::keyClick(&about.m_MailLabel, Qt::Key_A);
    EXPECT_EQ(catcher.m_urls, (QList<QUrl>{QUrl(about.m_WebLabel.text()), QUrl(about.m_MailLabel.text())}));
    EXPECT_TRUE(about.isVisible()) << "the About box stays open";

    QAccessibleInterface* pLink = QAccessible::queryAccessibleInterface(&about.m_WebLabel);
    ASSERT_TRUE(pLink && pLink->actionInterface());
    EXPECT_EQ(pLink->role(), QAccessible::Link);
    EXPECT_EQ(pLink->text(QAccessible::Name), about.m_WebLabel.text());
    EXPECT_TRUE(pLink->state().focusable);
    pLink->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(catcher.m_urls.size(), 3);

    about.m_MailLabel.EnableLink(false);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&about.m_MailLabel)->role(), QAccessible::StaticText);
    EXPECT_EQ(about.m_MailLabel.focusPolicy(), Qt::NoFocus);
    QTest::keyClick(&about.m_MailLabel, Qt::Key_Return);
    EXPECT_EQ(catcher.m_urls.size(), 3) << "a label that is no link opens nothing";
}

// The links are the classic blue on a light colour scheme; on a dark one they take the scheme's link
// colour, lightened where it would not stand out against the background (4.5:1 at least).
TEST(AboutBox, LinksAreBlueOnALightSchemeAndStandOutOnADarkOne) {
    const auto scheme = [](QColor background, QColor link) {
        QPalette palette(background);
        palette.setColor(QPalette::Link, link);
        return palette;
    };
    const auto contrast = [](uint32_t cr, QColor background) {
        const auto luminance = [](QColor c) {
            const auto linear = [](double v) {
                return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
        };
        const double a = luminance(QColor(cr & 0xFF, (cr >> 8) & 0xFF, cr >> 16)), b = luminance(background);
        return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    };
    EXPECT_EQ(CAboutDlg::LinkColor(scheme(QColor(0xEF, 0xEF, 0xEF), QColor(0x29, 0x80, 0xB9))), 0xFF0000u);
    EXPECT_EQ(CAboutDlg::LinkColor(scheme(QColor(0x20, 0x20, 0x20), QColor(0x1D, 0x99, 0xF3))), 0xF3991Du)
        << "a dark scheme's own link colour that stands out is taken as it is";
    const QColor dark(0x20, 0x20, 0x20);
    for (const QColor background : {dark, QColor(0x31, 0x36, 0x3B)}) {
        for (const QColor link :
             {QColor(0, 0, 255), QColor(0x80, 0, 0x80), QColor(0, 0, 0), QColor(0x1D, 0x99, 0xF3)}) {
            const uint32_t cr = CAboutDlg::LinkColor(scheme(background, link));
            EXPECT_GE(contrast(cr, background), 4.5)
                << link.name().toStdString() << " on " << background.name().toStdString();
        }
    }

    const QPalette saved = QApplication::palette();
    QApplication::setPalette(scheme(QColor(0x20, 0x20, 0x20), QColor(0x1D, 0x99, 0xF3)));
    {
        CAboutDlg about;
        EXPECT_EQ(about.m_WebLabel.ForeColor(), 0xF3991Du);
        EXPECT_EQ(about.m_MailLabel.ForeColor(), 0xF3991Du);
    }
    QApplication::setPalette(saved);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallQtTranslations(app);  // as the program does
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "ui_test.moc"
