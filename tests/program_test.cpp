// The program itself, started as a user starts it, in the desktop situations that end or keep it:
// a window manager with a notification area, a display server that dies, no display at all.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <ctime>
#include <map>
#include <optional>

#include "platform/uilanguage.h"
#include "resources/resourcedata.h"
#include "resources/resourceids.h"
#include "tests/desktop.h"
#include "tests/testsupport.h"
#include "tests/uisupport.h"
#include "tests/xscreen.h"
#include "tests/xtarget.h"

extern char** environ;

namespace {

using namespace std::literals;
using namespace uitest;
namespace fs = std::filesystem;

// The running program, with its standard error in a file. Killed at the end if it is still there.
class CProgram {
public:
    // changes: environment variables to set ("NAME=value") or to remove ("NAME"). Its standard output
    // goes to outFile when one is given.
    explicit CProgram(const fs::path& errFile, const std::vector<std::string>& changes = {},
                      const std::vector<std::string>& args = {}, const fs::path& outFile = {}) {
        std::map<std::string, std::string> env;
        for (char** p = environ; *p; ++p) {
            const std::string str = *p;
            env[str.substr(0, str.find('='))] = str;
        }
        for (const std::string& change : changes) {
            const size_t eq = change.find('=');
            if (eq == std::string::npos)
                env.erase(change);
            else
                env[change.substr(0, eq)] = change;
        }
        std::vector<char*> envp;
        for (auto& [name, entry] : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!outFile.empty())
            posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        std::vector<char*> argv{const_cast<char*>(SKARN_EXECUTABLE)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, SKARN_EXECUTABLE, &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~CProgram() {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool Started() const { return m_pid > 0; }
    bool Running() {
        int status = 0;
        if (!m_status && ::waitpid(m_pid, &status, WNOHANG) == m_pid)
            m_status = status;
        return !m_status;
    }
    // The exit status once it has ended by itself, or nothing after the time is up.
    std::optional<int> WaitForEnd(std::chrono::milliseconds timeout = 10s) {
        WaitUntil([&] { return !Running(); }, timeout);
        if (m_status && WIFEXITED(*m_status))
            return WEXITSTATUS(*m_status);
        return std::nullopt;
    }
    void Signal(int nSignal) const { ::kill(m_pid, nSignal); }
    // Whether it has the file open.
    bool HasOpen(const fs::path& path) const {
        std::error_code ec;
        const fs::path target = fs::canonical(path, ec);
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(m_pid) + "/fd", ec)) {
            std::error_code ecLink;
            if (fs::read_symlink(entry.path(), ecLink) == target)
                return true;
        }
        return false;
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// A private hive with COM3 on a fresh pseudo-terminal, auto-connect and a log file.
class ProgramTest : public testing::Test {
protected:
    ProgramTest() {
        CRegistry(kSkarnPortsKey).WriteString("COM3", m_pty.SlavePath());
        CRegSkarn reg;
        reg.SetPort(3);
        reg.SetAutoConnect(1);
        reg.SetToFile(1);
        reg.SetToFilename(m_log.string());
    }

    std::string MainTitle() const { return GetDialogData(IDD_SKARN_DIALOG).caption.Get(Language::English); }
    // The main window, whose title is the caption followed by the status while connected.
    std::optional<ScreenWindow> MainWindow() const {
        for (const ScreenWindow& window : ScreenWindows()) {
            if (window.strName == MainTitle() || window.strName.starts_with(MainTitle() + " - "))
                return window;
        }
        return std::nullopt;
    }

    CScopedHive m_hive;
    CPtyPair m_pty;
    fs::path m_log = m_hive.Dir() / "log.txt";
    fs::path m_err = m_hive.Dir() / "stderr.txt";
};

// Minimized under a window manager with a notification area, the program hides into the tray and
// goes on receiving; a click on its icon brings the window back.
TEST_F(ProgramTest, MinimizedIntoTheTrayItGoesOnReceivingAndComesBackOnAClick) {
    CWindowManager wm;
    CTrayHost tray;
    if (!wm.Running() || !tray.Running())
        GTEST_SKIP() << "openbox and trayer are needed";
    CProgram program(m_err);
    ASSERT_TRUE(program.Started());
    std::optional<ScreenWindow> window;
    ASSERT_TRUE(WaitUntil([&] { return (window = MainWindow()) && window->bViewable; }, 10s));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(m_log); }, 10s)) << "the program did not connect";

    Iconify(window->id);
    auto trayIcon = [] {
        for (const ScreenWindow& w : ScreenWindows()) {
            if (w.strClass == "skarn" && w.bViewable && w.size.width() <= 64 && w.size.height() <= 64)
                return std::optional<QPoint>(w.center);
        }
        return std::optional<QPoint>();
    };
    ASSERT_TRUE(WaitUntil([&] { return !MainWindow()->bViewable && trayIcon(); }, 10s))
        << "the window did not go into the tray";
    QTest::qWait(500);
    ASSERT_TRUE(program.Running()) << "hiding the window ended the program";

    m_pty.Write("T1\r");
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(m_log) == "T1\r"; }, 10s)) << ReadFile(m_log);

    ClickAt(*trayIcon(), 1);
    EXPECT_TRUE(WaitUntil([&] { return MainWindow()->bViewable; }, 10s));
    EXPECT_TRUE(program.Running());

    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForEnd(), 0);
}

// Hidden in the tray, the program is started again from the menu: the second start brings the first
// window back and ends, leaving one program with one window.
TEST_F(ProgramTest, ASecondStartBringsTheFirstWindowBackOutOfTheTrayAndEnds) {
    CWindowManager wm;
    CTrayHost tray;
    if (!wm.Running() || !tray.Running())
        GTEST_SKIP() << "openbox and trayer are needed";
    CProgram first(m_err);
    ASSERT_TRUE(first.Started());
    std::optional<ScreenWindow> window;
    ASSERT_TRUE(WaitUntil([&] { return (window = MainWindow()) && window->bViewable; }, 10s));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(m_log); }, 10s)) << "the program did not connect";
    Iconify(window->id);
    ASSERT_TRUE(WaitUntil([&] { return !MainWindow()->bViewable; }, 10s))
        << "the window did not go into the tray";

    CProgram second(m_hive.Dir() / "second-stderr.txt");
    EXPECT_EQ(second.WaitForEnd(), 0) << ReadFile(m_hive.Dir() / "second-stderr.txt");
    EXPECT_TRUE(WaitUntil([&] { return MainWindow()->bViewable; }, 10s)) << "the first window stayed hidden";
    EXPECT_TRUE(first.Running());
    size_t nMainWindows = 0;
    for (const ScreenWindow& w : ScreenWindows())
        nMainWindows += w.bViewable && w.strName.starts_with(MainTitle());
    EXPECT_EQ(nMainWindows, 1u);
    // The first still has its port and goes on receiving.
    m_pty.Write("S1\r");
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(m_log) == "S1\r"; }, 10s)) << ReadFile(m_log);

    first.Signal(SIGTERM);
    EXPECT_EQ(first.WaitForEnd(), 0);
}

// The log file is on a full disk from the first record on, the program started as a user starts it
// under a window manager with a notification area and hidden in the tray. The notice that says so comes
// as a balloon by the tray icon, painted at once (not a black or empty rectangle), and the keyboard
// focus stays where it was, so that the next scan is not typed into it.
TEST_F(ProgramTest, TheLogFailureNoticeComesAsABalloonAndLeavesTheFocusAlone) {
    CWindowManager wm;
    CTrayHost tray;
    if (!wm.Running() || !tray.Running())
        GTEST_SKIP() << "openbox and trayer are needed";
    CRegSkarn().SetToFilename("/dev/full");
    CProgram program(m_err, {"XDG_STATE_HOME=" + (m_hive.Dir() / "state").string()});
    ASSERT_TRUE(program.Started());
    std::optional<ScreenWindow> window;
    // Connected: the title holds the status after the caption.
    ASSERT_TRUE(WaitUntil(
        [&] { return (window = MainWindow()) && window->bViewable && window->strName != MainTitle(); }, 10s))
        << "the program did not connect";
    Iconify(window->id);
    // The program's windows now but the hidden main window: the tray icon, and what comes up.
    auto shown = [&] {
        std::vector<ScreenWindow> windows;
        for (const ScreenWindow& w : ScreenWindows()) {
            if (w.strClass == "skarn" && w.bViewable && w.id != window->id)
                windows.push_back(w);
        }
        return windows;
    };
    ASSERT_TRUE(WaitUntil([&] { return !MainWindow()->bViewable && shown().size() == 1; }, 10s))
        << "the window did not go into the tray";
    const uint32_t focus = xscreen::InputFocus();

    m_pty.Write("R1\r");
    std::optional<ScreenWindow> balloon;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const ScreenWindow& w : shown()) {
                if (w.size.width() > 64 && w.size.height() > 16)
                    balloon = w;
            }
            return balloon.has_value();
        },
        10s))
        << "no balloon came up";
    const QPoint topLeft = balloon->center - QPoint(balloon->size.width() / 2, balloon->size.height() / 2);
    // Qt paints a balloon's face light yellow, whatever the style; its text takes the smaller part of it.
    const uint32_t face = 0xFFFFE1;
    auto faceShare = [&] {
        const std::vector<uint32_t> pixels =
            xscreen::ScreenPixels(topLeft.x(), topLeft.y(), balloon->size.width(), balloon->size.height());
        if (pixels.empty())
            return 0.0;
        return double(std::count(pixels.begin(), pixels.end(), face)) / double(pixels.size());
    };
    EXPECT_TRUE(WaitUntil([&] { return faceShare() > 0.5; }, 3s))
        << "the screen shows the balloon's face on " << faceShare() * 100 << "% of it";
    QTest::qWait(300);  // time for a focus change to arrive
    EXPECT_EQ(xscreen::InputFocus(), focus) << "the notice took the keyboard focus";
    EXPECT_FALSE(MainWindow()->bViewable);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForEnd(), 0);
}

// The reader, on a pseudo-terminal behind a link, is pulled out under the running program in the
// middle of a record, and a new terminal appears behind the link: the title says the reader is
// lost and stays so, the new terminal and what is typed there are left alone, and an ending signal
// while the reader is away still runs the close path. The log file holds the records, without the
// one the hang-up cut and without a line about the loss.
TEST_F(ProgramTest, AReaderOnAPseudoTerminalPulledOutUnderTheProgramStaysLost) {
    CPluggedReader reader(m_hive.Dir() / "serial/by-id/usb-Test_Reader_R1-if00-port0");
    CRegistry(kSkarnPortsKey).WriteString("COM3", reader.Link().string());
    CProgram program(m_err);
    ASSERT_TRUE(program.Started());
    const std::string strConnected = MainTitle() + " - Connected: COM03 - ";
    const std::string strLost =
        MainTitle() + " - " +
        (CurrentUiLanguage() == Language::German ? "Lesegerät verloren: COM03 (warte darauf)"
                                                 : "Reader lost: COM03 (waiting for it)");
    auto titled = [&](const std::string& strTitle, bool bPrefix) {
        return WaitUntil(
            [&] {
                const std::optional<ScreenWindow> window = MainWindow();
                return window &&
                       (bPrefix ? window->strName.starts_with(strTitle) : window->strName == strTitle);
            },
            10s);
    };
    ASSERT_TRUE(titled(strConnected, true)) << "the program did not connect";
    ASSERT_TRUE(reader.SendAndWaitUntilRead("R1\rCUT"));
    reader.Unplug();
    ASSERT_TRUE(titled(strLost, false));
    reader.PlugIn();
    reader.Pty().Write("typed-in-xterm\r");
    QTest::qWait(1500);  // past the second after which a name is tried again
    EXPECT_EQ(MainWindow()->strName, strLost) << "the terminal behind the link was taken";
    pollfd pfd{reader.Watch(), POLLIN, 0};
    EXPECT_EQ(::poll(&pfd, 1, 0), 1) << "what was typed there was read";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForEnd(), 0);
    EXPECT_EQ(ReadFile(m_log), "R1\r");
    EXPECT_EQ(::poll(&pfd, 1, 0), 1) << "what was typed there was read at the end";
}

// The program types into a terminal that has the focus, as at a counter: a tag's control characters
// never reach it (the Escape sequence, Ctrl-C, the line feed and Ctrl-U would act there), and an ending
// signal stops the typing at the next key. A record of 3,000 characters (with no upper length limit)
// takes half a minute to type, but the program ends at once, with the record in its log.
TEST_F(ProgramTest, ItTypesNoControlCharacterAndStopsTypingAtAnEndingSignal) {
    if (std::system("command -v xterm >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xterm is needed";
    {
        CRegSkarn reg;
        reg.SetToWindow(1);
        reg.SetMaxChar(0);
    }
    CTargetWindow terminal(m_hive.Dir() / "xterm");
    ASSERT_TRUE(terminal.Ready());
    CProgram program(m_err);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitUntil([&] { return MainWindow() && MainWindow()->bViewable; }, 10s));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(m_log); }, 10s)) << "the program did not connect";
    xscreen::CXConnection conn;
    terminal.Focus(conn.get());

    const std::string strTag =
        "a\x1b[200~b\x03"
        "c\nd\x15"
        "e";
    m_pty.Write(strTag + "\r");
    EXPECT_EQ(terminal.Received(11), "a[200~bcde\r");
    // The log holds the record as received (a line feed stored as CR LF, the file being a text file).
    EXPECT_EQ(ReadFile(m_log),
              "a\x1b[200~b\x03"
              "c\r\nd\x15"
              "e\r");

    const std::string strLong(3000, 'x');
    const size_t nBefore = ReadFile(terminal.OutputFile()).size();
    m_pty.Write(strLong + "\r");
    ASSERT_GE(terminal.Received(nBefore + 20).size(), nBefore + 20) << "the typing did not begin";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForEnd(10s), 0) << "the program went on typing after the signal";
    const size_t nTyped = ReadFile(terminal.OutputFile()).size();
    QTest::qWait(300);
    EXPECT_EQ(ReadFile(terminal.OutputFile()).size(), nTyped) << "keys arrived after the program ended";
    EXPECT_LT(nTyped, nBefore + strLong.size());
    EXPECT_TRUE(ReadFile(m_log).ends_with(strLong + "\r"));
}

// An X server of the test's own, which it can let die.
class COwnXServer {
public:
    COwnXServer() : m_strDisplay(xscreen::StartXServer(m_pid)) {}
    ~COwnXServer() { Kill(); }
    const std::string& Display() const { return m_strDisplay; }
    void Kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    std::string m_strDisplay;
};

// The display server dies under the running program: it still closes the port by its close path
// (its lock file goes) and the log holds every record, before it ends.
TEST_F(ProgramTest, LosingTheDisplayRunsTheClosePath) {
    COwnXServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const int watch = ::open(m_pty.SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    CProgram program(m_err, {"DISPLAY=" + server.Display(), "WAYLAND_DISPLAY"});
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(m_log); }, 10s)) << "the program did not connect";
    const fs::path lockFile =
        "/run/lock/LCK.." + fs::canonical(m_pty.SlavePath()).string().substr(5).replace(3, 1, "_");
    // Lock files need the system's lock folder; without it only the log shows the close path.
    const bool bLockFiles = ::access("/run/lock", W_OK) == 0;
    EXPECT_EQ(fs::exists(lockFile), bLockFiles) << lockFile;
    std::string strSent;
    for (int i = 0; i < 100; ++i)
        strSent += "R" + std::to_string(i) + "\r";
    m_pty.Write(strSent);
    ASSERT_TRUE(WaitUntilPortRead(watch, 10s));
    ::close(watch);

    server.Kill();
    const std::optional<int> status = program.WaitForEnd();
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(ReadFile(m_log), strSent);
    EXPECT_FALSE(fs::exists(lockFile)) << "the port was not closed by the close path";
}

// A log file that takes nothing until the end (a full disk): at SIGTERM the records it could not take
// go to a dated file in the user's state folder, and standard error says where in one line.
TEST_F(ProgramTest, AtSigtermTheRecordsTheLogCouldNotTakeGoToTheStateFolder) {
    COwnXServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    {
        CRegSkarn reg;
        reg.SetToFilename("/dev/full");
        reg.SetToWindow(0);
    }
    const fs::path stateHome = m_hive.Dir() / "state";
    const int watch = ::open(m_pty.SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    CProgram program(
        m_err, {"DISPLAY=" + server.Display(), "WAYLAND_DISPLAY", "XDG_STATE_HOME=" + stateHome.string()});
    ASSERT_TRUE(
        WaitUntil([&] { return program.HasOpen(m_pty.SlavePath()) && program.HasOpen("/dev/full"); }, 10s))
        << "the program did not connect";
    // In pieces that each fit one read of the reception thread: bytes it has taken off the port but
    // not yet framed are dropped with the port's queue at the close path, as on Windows.
    std::string strSent;
    for (int nPiece = 0; nPiece < 3; ++nPiece) {
        std::string strPiece;
        for (int i = nPiece * 100; i < (nPiece + 1) * 100; ++i)
            strPiece += "R" + std::to_string(i) + "\r";
        m_pty.Write(strPiece);
        ASSERT_TRUE(WaitUntilPortRead(watch, 10s));
        strSent += strPiece;
    }
    ::close(watch);

    program.Signal(SIGTERM);
    const std::optional<int> status = program.WaitForEnd();
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_EQ(*status, 0);
    char szDate[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(szDate, sizeof szDate, "%Y-%m-%d", std::localtime(&now));
    const fs::path saveFile = stateHome / "skarn" / (std::string("SkarnLog-") + szDate + ".txt");
    EXPECT_EQ(ReadFile(saveFile), strSent);
    const std::string strErr = ReadFile(m_err);
    EXPECT_NE(strErr.find("skarn: 300 records that could not be written to the log file /dev/full are in " +
                          saveFile.string() + "\n"),
              std::string::npos)
        << strErr;
}

TEST_F(ProgramTest, WithoutADisplayItSaysSoInOneLineAndEndsWithStatus1) {
    CProgram program(m_err, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    EXPECT_EQ(program.WaitForEnd(), 1);
    const std::string strErr = ReadFile(m_err);
    EXPECT_EQ(std::count(strErr.begin(), strErr.end(), '\n'), 1) << strErr;
    EXPECT_TRUE(strErr.starts_with("skarn: no display")) << strErr;
}

// Qt's own options are the toolkit's: without a display the program goes as far as opening one.
// A platform whose plugin is not installed is named as Qt names it, not taken for a missing display.
TEST_F(ProgramTest, QtsOwnOptionsAreTakenAndAMissingPlatformIsNamed) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* pszErrStart;
    };
    const Case cases[] = {
        {{"-style", "Fusion"}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, "skarn: no display"},
        {{"-platform", "xcb", "-session", "1234abcd"}, {"DISPLAY", "WAYLAND_DISPLAY"}, "skarn: no display"},
        {{"--style=Fusion", "-reverse"},
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
         "skarn: no display"},
        {{},
         {"QT_QPA_PLATFORM=nosuchplatform"},
         "skarn: Could not find the Qt platform plugin \"nosuchplatform\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? c.env[0] : c.args[0]);
        CProgram program(m_err, c.env, c.args);
        EXPECT_EQ(program.WaitForEnd(), 1);
        const std::string strErr = ReadFile(m_err);
        EXPECT_EQ(std::count(strErr.begin(), strErr.end(), '\n'), 1) << strErr;
        EXPECT_TRUE(strErr.starts_with(c.pszErrStart)) << strErr;
    }
}

// The command line answers --help and --version, without a display; anything else is a usage error.
TEST_F(ProgramTest, TheCommandLineAnswersHelpAndVersionOnly) {
    struct Case {
        std::vector<std::string> args;
        int nStatus;
        const char* pszOutStart;  // on standard output
        const char* pszErrStart;  // on standard error
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: skarn [--help | --version]", ""},
        {{"--version"}, 0, "skarn " SKARN_VERSION "\n", ""},
        {{"--verbose"}, 2, "", "skarn: unknown option '--verbose'\nUsage: skarn"},
        {{"--help", "--version"}, 2, "", "skarn: unknown option"},
        {{"-style", "Fusion", "--frobnicate"}, 2, "", "skarn: unknown option '--frobnicate'\nUsage: skarn"},
        {{"-session"}, 2, "", "skarn: unknown option '-session'"},
    };
    const fs::path out = m_hive.Dir() / "stdout.txt";
    for (const Case& c : cases) {
        CProgram program(m_err, {"DISPLAY", "WAYLAND_DISPLAY"}, c.args, out);
        EXPECT_EQ(program.WaitForEnd(), c.nStatus) << c.args[0];
        EXPECT_TRUE(ReadFile(out).starts_with(c.pszOutStart)) << ReadFile(out);
        EXPECT_TRUE(ReadFile(m_err).starts_with(c.pszErrStart)) << ReadFile(m_err);
        EXPECT_EQ(ReadFile(out).empty(), *c.pszOutStart == 0) << c.args[0];
    }
}

// A locked-down kiosk: the administrator's file holds the port, auto-connect and the log file, and the
// user's settings folder and file may not be written (a file without write permission bits stops
// root too). Every other setting has its default all the same: the program connects, and a record
// sent by the reader reaches the log file.
TEST(ProgramKiosk, WithOnlyPresetsAndAnUnwritableSettingsFolderARecordReachesTheLog) {
    CScopedHive hive;
    CPtyPair pty;
    const fs::path log = hive.Dir() / "log.txt", err = hive.Dir() / "stderr.txt";
    hive.WritePresetFile(
        "REGEDIT4\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Fennrake\\Skarn]\n"
        "\"Port\"=dword:00000003\n\"AutoConnect\"=dword:00000001\n"
        "\"ToFile\"=dword:00000001\n\"ToFilename\"=\"" +
        log.string() +
        "\"\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Fennrake\\Skarn\\Ports]\n"
        "\"COM3\"=\"" +
        pty.SlavePath() + "\"\n");
    hive.WriteUserFile("REGEDIT4\n");
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(hive.UserFile(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(hive.UserFile().parent_path(), readOnly);
    fs::permissions(hive.Dir() / "config", readOnly);

    CProgram program(err);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(log); }, 10s)) << "the program did not connect\n"
                                                                 << ReadFile(err);
    pty.Write("K1\r");
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(log) == "K1\r"; }, 10s)) << ReadFile(log);
    EXPECT_EQ(hive.ReadUserFile(), "REGEDIT4\n");
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForEnd(), 0);
    fs::permissions(hive.Dir() / "config", fs::perms::owner_all);  // so that the folder can be removed
    fs::permissions(hive.UserFile().parent_path(), fs::perms::owner_all);
}

}  // namespace

namespace {

// A session bus of the test's own (which starts no service by itself) with dunst on it as the
// desktop's notification service, for the life of the object. Empty Address() where either cannot run.
class CNotificationDesktop {
public:
    CNotificationDesktop() {
        if (std::system("command -v dbus-daemon >/dev/null && command -v dunst >/dev/null") != 0)
            return;
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=" SKARN_TEST_SCRIPTS "/sessionbus.conf"),
                     QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_bus.waitForReadyRead(10000))
            return;
        m_strAddress = QString::fromUtf8(m_bus.readLine()).trimmed().toStdString();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(m_strAddress));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());  // no user's dunstrc
        m_dunst.setProcessEnvironment(env);
        m_dunstctl.setProcessEnvironment(env);
        m_dunst.start(QStringLiteral("dunst"), {});
        if (!m_dunst.waitForStarted(5000) || !WaitUntil([&] { return Running(); }, 10s))
            m_strAddress.clear();
    }
    ~CNotificationDesktop() {
        for (QProcess* pProcess : {&m_dunst, &m_bus}) {
            pProcess->terminate();
            if (!pProcess->waitForFinished(3000))
                pProcess->kill();
            pProcess->waitForFinished(3000);
        }
    }
    const std::string& Address() const { return m_strAddress; }
    // The texts of the notices the service has shown (its history keeps the closed ones: the open ones
    // are closed first).
    std::string Received() {
        Dunstctl({QStringLiteral("close-all")});
        return Dunstctl({QStringLiteral("history")});
    }

private:
    bool Running() { return Dunstctl({QStringLiteral("is-paused")}).find("false") != std::string::npos; }
    std::string Dunstctl(const QStringList& args) {
        m_dunstctl.start(QStringLiteral("dunstctl"), args);
        m_dunstctl.waitForFinished(10000);
        return m_dunstctl.readAllStandardOutput().toStdString();
    }

    QTemporaryDir m_config;
    QProcess m_bus, m_dunst, m_dunstctl;
    std::string m_strAddress;
};

}  // namespace

// With a notification service on the session bus, a reader pulled out is told there, in the status's
// words, whether the window has a notification area to hide in or not.
TEST_F(ProgramTest, AReaderLostIsToldThroughTheDesktopsNotificationService) {
    CWindowManager wm;
    if (!wm.Running())
        GTEST_SKIP() << "openbox is needed";
    CNotificationDesktop desktop;
    if (desktop.Address().empty())
        GTEST_SKIP() << "dbus-daemon and dunst are needed";
    const std::string strLost = CurrentUiLanguage() == Language::German
                                    ? "Lesegerät verloren: COM03 (warte darauf)"
                                    : "Reader lost: COM03 (waiting for it)";
    for (const bool bTray : {true, false}) {
        SCOPED_TRACE(bTray ? "with a notification area" : "without one");
        std::optional<CTrayHost> tray;
        if (bTray && !tray.emplace().Running())
            GTEST_SKIP() << "trayer is needed";
        const fs::path link =
            m_hive.Dir() / (bTray ? "a" : "b") / "serial/by-id/usb-Test_Reader_N1-if00-port0";
        CPluggedReader reader(link);
        CRegistry(kSkarnPortsKey).WriteString("COM3", reader.Link().string());
        auto told = [&] {
            const std::string str = desktop.Received();
            size_t nCount = 0;
            for (size_t n = str.find(strLost); n != std::string::npos; n = str.find(strLost, n + 1))
                ++nCount;
            return nCount;
        };
        const size_t nBefore = told();
        CProgram program(m_err, {"DBUS_SESSION_BUS_ADDRESS=" + desktop.Address()});
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(WaitUntil(
            [&] { return MainWindow() && MainWindow()->strName.find("COM03") != std::string::npos; }, 10s))
            << "the program did not connect";
        reader.Unplug();
        EXPECT_TRUE(
            WaitUntil([&] { return desktop.Received().find(strLost, nBefore) != std::string::npos; }, 10s))
            << "the service received: " << desktop.Received();
        program.Signal(SIGTERM);
        EXPECT_EQ(program.WaitForEnd(), 0);
    }
}
