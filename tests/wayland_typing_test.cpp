// Keystrokes on Wayland desktops: real compositors, headless, each in a fresh runtime folder, and a
// native target window that writes down what it receives. The tests run with an X display set as
// well (under xvfb-run), as a Wayland session has one for XWayland: the keys must still go the
// Wayland way.

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "engine/codepage.h"
#include "engine/receptionsettings.h"
#include "engine/recorddelivery.h"
#include "engine/skarnserial.h"
#include "platform/keyboard.h"
#include "resources/resourcedata.h"
#include "settings/regskarn.h"
#include "tests/testsupport.h"
#include "tests/wlsession.h"
#include "tests/xtarget.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

using namespace std::literals;

bool WaitUntil(std::chrono::milliseconds timeout, const std::function<bool()>& done) {
    for (const auto deadline = std::chrono::steady_clock::now() + timeout; !done();) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// What passes on the session's bus that dbus-monitor's match rules take, from the moment the monitor
// listens: the constructor waits for that (a signal of the test's own passes).
class CBusMonitor {
public:
    CBusMonitor(CWaylandSession& session, const std::string& strName, std::vector<std::string> rules)
        : m_log(session.Dir() / (strName + ".bus")) {
        rules.insert(rules.begin(), {"dbus-monitor", "type='signal',interface='skarn.test.Monitor'"});
        session.Spawn(rules, m_log, m_log);
        m_bListening = WaitUntil(10s, [&] {
            return std::system("dbus-send --session --type=signal /skarn skarn.test.Monitor.Listening") ==
                       0 &&
                   Log().find("member=Listening") != std::string::npos;
        });
    }
    bool Listening() const { return m_bListening; }
    // True once a message holding the text has passed (within the time-out).
    bool WaitFor(const std::string& strText, std::chrono::milliseconds timeout = 20s) const {
        return WaitUntil(timeout, [&] { return Log().find(strText) != std::string::npos; });
    }
    std::string Log() const { return ReadFile(m_log); }

private:
    std::filesystem::path m_log;
    bool m_bListening = false;
};

// The user's own keyboard on a wlroots desktop: a second virtual keyboard, on a connection of its
// own, with the keymap of an ordinary layout. Its keys show which keymap the target reads them with.
class CUserKeyboard {
public:
    explicit CUserKeyboard(const std::string& strLayout) {
        m_pDisplay = wl_display_connect(nullptr);
        if (!m_pDisplay)
            return;
        static const wl_registry_listener listener = {OnGlobal, [](void*, wl_registry*, uint32_t) {}};
        wl_registry_add_listener(wl_display_get_registry(m_pDisplay), &listener, this);
        wl_display_roundtrip(m_pDisplay);
        if (!m_pManager || !m_pSeat)
            return;
        m_pKeyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_pManager, m_pSeat);
        xkb_context* pContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const xkb_rule_names names = {"evdev", "pc105", strLayout.c_str(), "", ""};
        xkb_keymap* pKeymap = xkb_keymap_new_from_names(pContext, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        char* pszKeymap = pKeymap ? xkb_keymap_get_as_string(pKeymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
        if (pszKeymap) {
            const size_t nSize = std::strlen(pszKeymap) + 1;
            const int fd = memfd_create("user-keymap", MFD_CLOEXEC);
            if (fd >= 0 && ::write(fd, pszKeymap, nSize) == static_cast<ssize_t>(nSize))
                zwp_virtual_keyboard_v1_keymap(m_pKeyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, nSize);
            ::close(fd);
            m_bReady = wl_display_roundtrip(m_pDisplay) >= 0;
        }
        std::free(pszKeymap);
        xkb_keymap_unref(pKeymap);
        xkb_context_unref(pContext);
    }
    ~CUserKeyboard() {
        if (m_pKeyboard)
            zwp_virtual_keyboard_v1_destroy(m_pKeyboard);
        if (m_pDisplay)
            wl_display_disconnect(m_pDisplay);
    }
    bool Ready() const { return m_bReady; }
    void Tap(uint32_t nKey) {
        zwp_virtual_keyboard_v1_key(m_pKeyboard, 0, nKey, WL_KEYBOARD_KEY_STATE_PRESSED);
        zwp_virtual_keyboard_v1_key(m_pKeyboard, 1, nKey, WL_KEYBOARD_KEY_STATE_RELEASED);
        wl_display_roundtrip(m_pDisplay);
    }

private:
    static void OnGlobal(void* pData, wl_registry* pRegistry, uint32_t nName, const char* pszInterface,
                         uint32_t) {
        auto* pThis = static_cast<CUserKeyboard*>(pData);
        if (std::strcmp(pszInterface, wl_seat_interface.name) == 0 && !pThis->m_pSeat)
            pThis->m_pSeat = static_cast<wl_seat*>(wl_registry_bind(pRegistry, nName, &wl_seat_interface, 1));
        if (std::strcmp(pszInterface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
            pThis->m_pManager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(pRegistry, nName, &zwp_virtual_keyboard_manager_v1_interface, 1));
        }
    }

    wl_display* m_pDisplay = nullptr;
    wl_seat* m_pSeat = nullptr;
    zwp_virtual_keyboard_manager_v1* m_pManager = nullptr;
    zwp_virtual_keyboard_v1* m_pKeyboard = nullptr;
    bool m_bReady = false;
};

struct Record {
    std::string strBytes;  // Windows-1252
    char cForward;
};

// What the target shows for a record: its characters as UTF-8 (a byte without a character is not
// typed), then a line feed for Return or a tab.
std::string Typed(const Record& record) {
    std::string strBytes;
    for (char c : record.strBytes) {
        if (Cp1252ToUnicode(static_cast<unsigned char>(c)) != kReplacementCharacter)
            strBytes += c;
    }
    std::string strTyped = Cp1252ToUtf8(strBytes);
    if (record.cForward == '\r')
        strTyped += '\n';
    else if (record.cForward == '\t')
        strTyped += '\t';
    return strTyped;
}

void Deliver(CKeyboard* pKeyboard, const Record& record, CRecordDelivery::SkippedCharacters fnSkipped = {}) {
    CReceptionSettings settings;
    if (record.cForward)
        settings.strForwardChar = std::string(1, record.cForward);
    CRecordDelivery(settings, nullptr, pKeyboard, nullptr, std::move(fnSkipped)).Deliver(record.strBytes);
}

// Every printable character of Windows-1252 above 0x7F, in one record.
std::string AllHighCharacters() {
    std::string str;
    for (unsigned byte = 0x80; byte <= 0xff; ++byte) {
        if (Cp1252ToUnicode(static_cast<unsigned char>(byte)) != kReplacementCharacter && byte != 0xa0 &&
            byte != 0xad)
            str += static_cast<char>(byte);
    }
    return str;
}

// ASCII, the characters the German layout has on AltGr, and Windows-1252 characters on neither
// layout or on none at all.
const std::vector<Record> kRecords = {
    {"abcXYZ019 +-.,;:", '\r'},
    {"@\\{}[]~|\x80\xb5\xb2\xb3", '\t'},  // AltGr on the German layout; € µ ² ³
    {"\xdf\xe9\x80\x8e\xbd\xd0", '\r'},   // ß é € Ž ½ Ð
    {"a\x81z", '\0'},                     // a byte with no character is not typed
    {AllHighCharacters(), '\r'},
};

// The engine on a pseudo-terminal of its own as COM1, typing its records (and showing them, as the
// program does by default), with an owner that keeps what it was given to show and to tell.
struct CEngineOnPty {
    CEngineOnPty() {
        CRegistry(kSkarnPortsKey).WriteString("COM1", pty.SlavePath());
        owner.m_Reg.SetPort(1);
        owner.m_Reg.SetToWindow(1);
        owner.m_Reg.SetToThis(1);
        serial.Init(&owner);
    }
    // Waits (5 s at most) until the display has nLines lines, then disconnects.
    void DisconnectAfterLines(size_t nLines) {
        for (auto deadline = std::chrono::steady_clock::now() + 5s;
             owner.Lines().size() < nLines && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(5ms);
        serial.Disconnect();
    }

    CScopedHive hive;  // first: the owner's store reads and writes it
    CPtyPair pty;
    CHeadlessOwner owner;
    CSkarnSerial serial;
};

TEST(SwayTyping, EveryRecordArrivesExactlyWhateverTheUsersLayout) {
    CWaylandSession session(CWaylandSession::kSway);
    ASSERT_TRUE(session.Ready()) << session.Log();
    CWaylandTarget target(session, "target");
    ASSERT_TRUE(target.WaitFor("ready")) << target.Events();

    // The seat has a keyboard from the moment the program's is open; the window takes it up.
    CKeyboard::OpenResult result;
    auto pKeyboard = CKeyboard::Open(&result);
    ASSERT_TRUE(pKeyboard) << result.failure;
    EXPECT_EQ(pKeyboard->GetRoute(), CKeyboard::kVirtualKeyboard);
    ASSERT_TRUE(target.WaitFor("enter")) << target.Events();

    std::string strExpected;
    for (const char* pszLayout : {"us", "de"}) {
        SCOPED_TRACE(pszLayout);
        // The user's keyboard types the key Y before and after: y under us, z under de.
        CUserKeyboard user(pszLayout);
        ASSERT_TRUE(user.Ready());
        const std::string strUserKey = std::string(pszLayout) == "de" ? "z" : "y";
        user.Tap(KEY_Y);
        strExpected += strUserKey;
        for (const Record& record : kRecords) {
            Deliver(pKeyboard.get(), record);
            strExpected += Typed(record);
        }
        user.Tap(KEY_Y);
        strExpected += strUserKey;
        EXPECT_EQ(target.Received(strExpected.size()), strExpected);
        EXPECT_EQ(target.KeysDown(), 0) << "every key released";
    }
}

// The program itself on a wlroots desktop: the route is told once, and records arrive.
TEST(SwayTyping, TheProgramTellsTheRouteOnceAndTypes) {
    CWaylandSession session(CWaylandSession::kSway);
    ASSERT_TRUE(session.Ready()) << session.Log();
    CWaylandTarget target(session, "target");
    ASSERT_TRUE(target.WaitFor("ready")) << target.Events();
    CUserKeyboard user("us");  // the user's keyboard is there before and after each connection
    ASSERT_TRUE(user.Ready());
    ASSERT_TRUE(target.WaitFor("enter")) << target.Events();

    CEngineOnPty engine;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(engine.serial.Connect());
        engine.pty.Write("I0123456789ABCDEF\r");
        EXPECT_EQ(target.Received(19 * (i + 1)),
                  i == 0 ? "40EFCDAB8967452301\n" : "40EFCDAB8967452301\n40EFCDAB8967452301\n");
        engine.serial.Disconnect();
    }
    const auto boxes = engine.owner.Boxes();
    ASSERT_EQ(boxes.size(), 1u) << "told once, not at every connect";
    EXPECT_EQ(boxes[0].strText, LoadString(IDS_KEYS_VIRTUAL_KEYBOARD, Language::English));
    EXPECT_EQ(boxes[0].icon, CSkarnOwner::kIconNone);
    EXPECT_EQ(target.KeysDown(), 0);
}

// A compositor that offers no route, and no portal on the session bus: nothing is typed anywhere
// (not into X11 windows either), and the user is told why, in English or German.
TEST(WaylandRoutes, ADesktopWithoutARouteIsToldNotTypedInto) {
    CWaylandSession session(CWaylandSession::kWeston);
    ASSERT_TRUE(session.Ready()) << session.Log();
    CKeyboard::OpenResult result;
    EXPECT_FALSE(CKeyboard::Open(&result));
    EXPECT_EQ(result.failure, CKeyboard::kNoWaylandRoute);

    CEngineOnPty engine;
    ASSERT_TRUE(engine.serial.Connect());
    engine.pty.Write("V1\r");
    engine.DisconnectAfterLines(1);
    EXPECT_EQ(engine.owner.Lines(), std::vector<std::string>{"C01"}) << "records still reach the display";
    const auto boxes = engine.owner.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].strText, LoadString(IDS_KEYS_NO_ROUTE, Language::English));
    EXPECT_EQ(boxes[0].icon, CSkarnOwner::kIconWarning);
    EXPECT_NE(LoadString(IDS_KEYS_NO_ROUTE, Language::German).find("Wayland-Desktop bietet keinen Weg"),
              std::string::npos);
}

TEST(WaylandRoutes, ADisplayThatDoesNotAnswerIsTold) {
    CWaylandSession session(CWaylandSession::kWeston);
    ASSERT_TRUE(session.Ready()) << session.Log();
    ::setenv("WAYLAND_DISPLAY", "wayland-nobody-here", 1);  // the session puts it back
    CKeyboard::OpenResult result;
    EXPECT_FALSE(CKeyboard::Open(&result));
    EXPECT_EQ(result.failure, CKeyboard::kNoWaylandDisplay);
}

}  // namespace

namespace {

std::string ThisProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// Records of ASCII and of Windows-1252 characters that the test layout has on AltGr and AltGr+Shift.
const std::vector<Record> kTestLayoutRecords = {
    {"abcXYZ019 +-.,;:@\\{}[]~|", '\r'},
    {"\xdf\xe9\x80\x8e\xbd\xd0", '\t'},  // ß é € Ž ½ Ð
    {"Gr\xfc\xdf"
     "e \xc4\xe4\xc7\xe7",
     '\r'},
};

TEST(KWinTyping, RecordsOnTheLayoutArriveExactlyAndEveryKeyIsReleased) {
    for (const char* pszLayout : {"skarntest", "de"}) {
        SCOPED_TRACE(pszLayout);
        CWaylandSession session(CWaylandSession::kKWin, pszLayout, {ThisProgram()});
        ASSERT_TRUE(session.Ready()) << session.Log();
        CWaylandTarget target(session, "target");
        ASSERT_TRUE(target.WaitFor("enter")) << target.Events();
        CKeyboard::OpenResult result;
        auto pKeyboard = CKeyboard::Open(&result);
        ASSERT_TRUE(pKeyboard) << result.failure;
        EXPECT_EQ(pKeyboard->GetRoute(), CKeyboard::kKdeFakeInput);
        // Under de: the characters the German layout has on AltGr.
        const std::vector<Record> records =
            std::string(pszLayout) == "de"
                ? std::vector<Record>{{"abcXYZ019 +-.,;:", '\r'}, {"@\\{}[]~|\x80\xb5\xb2\xb3\xdf\xe4", '\t'}}
                : kTestLayoutRecords;
        std::string strExpected;
        std::u32string strSkipped;
        for (const Record& record : records) {
            Deliver(pKeyboard.get(), record, [&](const std::u32string& str) { strSkipped += str; });
            strExpected += Typed(record);
        }
        EXPECT_EQ(target.Received(strExpected.size()), strExpected);
        EXPECT_EQ(target.KeysDown(), 0) << "every key released, Shift and AltGr included";
        EXPECT_TRUE(strSkipped.empty());
    }
}

// The user switches between two layouts while connected: each record is typed on the layout in use
// then, the accents of the German layout's dead keys included.
TEST(KWinTyping, TheLayoutSwitchedWhileConnectedIsFollowed) {
    CWaylandSession session(CWaylandSession::kKWin, "us,de", {ThisProgram()});
    ASSERT_TRUE(session.Ready()) << session.Log();
    CWaylandTarget target(session, "target");
    ASSERT_TRUE(target.WaitFor("enter")) << target.Events();
    CKeyboard::OpenResult result;
    auto pKeyboard = CKeyboard::Open(&result);
    ASSERT_TRUE(pKeyboard) << result.failure;
    EXPECT_FALSE(pKeyboard->TypesOnFirstOfSeveralLayouts()) << "KDE tells the layout in use";

    const Record ascii = {"abcXYZ019 +-.,;:@\\{}[]~|$^`", '\r'};
    const Record german = {"\xdf\xe4\x80^`\xb4\xa8\xb8yz", '\r'};  // ß ä € and the dead keys' accents
    const auto switchTo = [&](int nLayout) {
        const std::string strCall =
            "busctl --user call org.kde.keyboard /Layouts org.kde.KeyboardLayouts setLayout u " +
            std::to_string(nLayout) + " >/dev/null";
        return std::system(strCall.c_str()) == 0;
    };
    std::string strExpected;
    std::u32string strSkipped;
    const auto deliver = [&](const Record& record) {
        Deliver(pKeyboard.get(), record, [&](const std::u32string& str) { strSkipped += str; });
        strExpected += Typed(record);
    };
    deliver(ascii);
    ASSERT_TRUE(switchTo(1));
    deliver(ascii);
    deliver(german);
    ASSERT_TRUE(switchTo(0));
    deliver(ascii);
    EXPECT_EQ(target.Received(strExpected.size()), strExpected);
    EXPECT_TRUE(strSkipped.empty()) << strSkipped.size() << " characters left out";
    EXPECT_EQ(target.KeysDown(), 0);
}

// A character outside the layout is left out, never replaced by another; each record that leaves
// out one not named before is told, with every one left out in the connection named. The record
// still reaches the display whole.
TEST(KWinTyping, ACharacterOutsideTheLayoutIsToldNotMistyped) {
    CWaylandSession session(CWaylandSession::kKWin, "us", {ThisProgram()});
    ASSERT_TRUE(session.Ready()) << session.Log();
    CWaylandTarget target(session, "target");
    ASSERT_TRUE(target.WaitFor("enter")) << target.Events();

    CEngineOnPty engine;
    engine.owner.m_Reg.SetMaxChar(20);
    ASSERT_TRUE(engine.serial.Connect());
    engine.pty.Write("x\xf8y\r");     // ø is not on the US layout
    engine.pty.Write("\xe9z\xf8\r");  // nor é
    engine.pty.Write("\xe9\xf8\r");   // nothing new: not told again
    EXPECT_EQ(target.Received(6), "xy\nz\n\n");
    engine.DisconnectAfterLines(3);
    EXPECT_EQ(engine.owner.Lines(), (std::vector<std::string>{"x\xf8y", "\xe9z\xf8", "\xe9\xf8"}));
    const auto boxes = engine.owner.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].strText, LoadString(IDS_KEYS_KDE_FAKE_INPUT, Language::English));
    EXPECT_EQ(boxes[1].strText,
              "The character \u00ab\u00f8\u00bb (U+00F8) is not on the keyboard layout and was not typed. "
              "Characters the layout lacks are left out until the next connect; the records are still shown "
              "and saved whole.");
    EXPECT_EQ(
        boxes[2].strText,
        "The characters \u00ab\u00f8\u00bb (U+00F8), \u00ab\u00e9\u00bb (U+00E9) are not on the keyboard "
        "layout and were not typed. Characters the layout lacks are left out until the next connect; the "
        "records are still shown and saved whole.");
    EXPECT_EQ(target.KeysDown(), 0);
}

// The program as installed, in a KDE session whose only desktop file for it is the menu entry the
// installation wrote: KWin finds that entry by the program's full path and offers its fake input, and
// a record arrives in the focused window.
TEST(KWinTyping, TheInstalledProgramTypesThroughItsMenuEntry) {
    const std::filesystem::path prefix = std::filesystem::canonical(MakeTempDir());
    const std::filesystem::path program = prefix / "bin/skarn", log = prefix / "install.log";
    const std::string strInstall = "'" SKARN_CMAKE_COMMAND "' --install '" SKARN_BINARY_DIR
                                   "' --component program --prefix '" +
                                   prefix.string() + "' >'" + log.string() + "' 2>&1";
    ASSERT_EQ(std::system(strInstall.c_str()), 0) << ReadFile(log);
    const std::string strEntry = ReadFile(prefix / "share/applications/skarn.desktop");
    EXPECT_NE(strEntry.find("\nExec=" + program.string() + "\n"), std::string::npos) << strEntry;
    EXPECT_NE(strEntry.find("\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n"), std::string::npos);

    {
        CWaylandSession session(CWaylandSession::kKWin, "us", {}, false, {prefix / "share"});
        ASSERT_TRUE(session.Ready()) << session.Log();
        CWaylandTarget target(session, "target");
        ASSERT_TRUE(target.WaitFor("enter")) << target.Events();

        CScopedHive hive;
        CPtyPair pty;
        CRegistry(kSkarnPortsKey).WriteString("COM1", pty.SlavePath());
        {
            CRegSkarn reg;
            reg.SetPort(1);
            reg.SetAutoConnect(1);
            reg.SetToWindow(1);
        }
        // The program's own window and boxes stay off the desktop under test.
        const std::filesystem::path out = hive.Dir() / "out.txt", err = hive.Dir() / "err.txt";
        const pid_t pid = session.Spawn({program.string()}, out, err,
                                        {{"XDG_CONFIG_HOME", (hive.Dir() / "config").string()},
                                         {"XDG_CONFIG_DIRS", (hive.Dir() / "preset").string()},
                                         {"XDG_STATE_HOME", (hive.Dir() / "state").string()},
                                         {"QT_QPA_PLATFORM", "offscreen"}});
        ASSERT_GT(pid, 0);
        const auto portOpen = [&] {
            std::error_code ec;
            const std::filesystem::path port = std::filesystem::canonical(pty.SlavePath(), ec);
            for (const auto& fd :
                 std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
                std::error_code ecLink;
                if (std::filesystem::read_symlink(fd.path(), ecLink) == port)
                    return true;
            }
            return false;
        };
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!portOpen() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(portOpen()) << "the program did not connect\n" << ReadFile(err);
        pty.Write("I0123456789ABCDEF\r");
        EXPECT_EQ(target.Received(19), "40EFCDAB8967452301\n") << ReadFile(err) << session.Log();
        EXPECT_EQ(target.KeysDown(), 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(prefix, ec);
}

// An environment variable set (or, empty, unset) while the object lives.
class CScopedEnv {
public:
    CScopedEnv(const char* pszName, const std::string& strValue) : m_pszName(pszName) {
        const char* pszOld = std::getenv(pszName);
        m_bHadOld = pszOld != nullptr;
        m_strOld = pszOld ? pszOld : "";
        if (strValue.empty())
            ::unsetenv(pszName);
        else
            ::setenv(pszName, strValue.c_str(), 1);
    }
    ~CScopedEnv() {
        if (m_bHadOld)
            ::setenv(m_pszName, m_strOld.c_str(), 1);
        else
            ::unsetenv(m_pszName);
    }

private:
    const char* m_pszName;
    bool m_bHadOld;
    std::string m_strOld;
};

// An xterm on the session's XWayland, with the keyboard focus, in which a keyboard types records with
// `$` (and `€`, on de): an X11 client receives keycodes up to 255 only, and the keymaps of KWin and
// mutter also have these two on keys above that. The keyboard is opened before the window comes up:
// the desktop may show a dialog at the opening, which takes the focus while it is there.
void ExpectDollarAndEuroInAnXterm(CWaylandSession& session, CKeyboard* pKeyboard,
                                  const std::string& strLayout) {
    const std::string strXDisplay = session.XDisplay();
    ASSERT_FALSE(strXDisplay.empty()) << session.Log();
    CScopedEnv display("DISPLAY", strXDisplay);
    CScopedEnv authority("XAUTHORITY", session.XAuthority());
    xcb_connection_t* pConn = xcb_connect(strXDisplay.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(pConn));
    CTargetWindow xterm(session.Dir() / "xterm");
    ASSERT_TRUE(xterm.Ready());
    xterm.Focus(pConn);
    bool bFocused = false;
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !bFocused && std::chrono::steady_clock::now() < deadline;) {
        xcb_get_input_focus_reply_t* pReply =
            xcb_get_input_focus_reply(pConn, xcb_get_input_focus(pConn), nullptr);
        bFocused = pReply && pReply->focus == xterm.Window();
        std::free(pReply);
        if (!bFocused)
            std::this_thread::sleep_for(50ms);
    }
    xcb_disconnect(pConn);
    ASSERT_TRUE(bFocused);
    std::this_thread::sleep_for(300ms);  // the compositor gives the window the seat's keyboard too

    // The US layout has no key of its own for the euro sign: only native windows get it there.
    const std::vector<Record> records = strLayout == "de"
                                            ? std::vector<Record>{{"a$b$c", '\r'}, {"$\x80$\x80", '\r'}}
                                            : std::vector<Record>{{"a$b$c", '\r'}, {"$$$$", '\r'}};
    std::string strExpected;
    std::u32string strSkipped;
    for (const Record& record : records) {
        Deliver(pKeyboard, record, [&](const std::u32string& str) { strSkipped += str; });
        strExpected += Typed(record);
    }
    // The terminal is raw: Enter arrives as a carriage return.
    for (char& c : strExpected) {
        if (c == '\n')
            c = '\r';
    }
    EXPECT_EQ(xterm.Received(strExpected.size()), strExpected);
    EXPECT_TRUE(strSkipped.empty());
}

TEST(KWinTyping, AnX11WindowReceivesDollarAndEuro) {
    for (const char* pszLayout : {"us", "de"}) {
        SCOPED_TRACE(pszLayout);
        CWaylandSession session(CWaylandSession::kKWin, pszLayout, {ThisProgram()}, true);
        ASSERT_TRUE(session.Ready()) << session.Log();
        CKeyboard::OpenResult result;
        auto pKeyboard = CKeyboard::Open(&result);
        ASSERT_TRUE(pKeyboard) << result.failure;
        EXPECT_EQ(pKeyboard->GetRoute(), CKeyboard::kKdeFakeInput);
        ExpectDollarAndEuroInAnXterm(session, pKeyboard.get(), pszLayout);
    }
}

}  // namespace

namespace {

// Answers the desktop's consent dialog as the user would ("share" or "cancel"), in the background.
void AnswerConsent(CWaylandSession& session, const std::string& strChoice) {
    session.Spawn({"/usr/bin/python3", SKARN_TEST_SCRIPTS "/consent.py", strChoice, "60"},
                  session.Dir() / "consent.log", session.Dir() / "consent.log");
}

// The RemoteDesktop portal's keyboard, opened once the user consents; nothing (and the failure told) when
// it does not open on that route.
std::unique_ptr<CKeyboard> OpenPortalKeyboard(CWaylandSession& session) {
    AnswerConsent(session, "share");
    CKeyboard::OpenResult result;
    auto pKeyboard = CKeyboard::Open(&result);
    EXPECT_TRUE(pKeyboard) << result.failure << "\n" << ReadFile(session.Dir() / "consent.log");
    if (pKeyboard && pKeyboard->GetRoute() != CKeyboard::kRemoteDesktopPortal) {
        ADD_FAILURE() << "opened on route " << pKeyboard->GetRoute();
        pKeyboard.reset();
    }
    return pKeyboard;
}

TEST(GnomeTyping, ThePortalTypesRecordsOnTheLayoutOnceTheUserConsents) {
    CWaylandSession session(CWaylandSession::kMutter, "skarntest");
    ASSERT_TRUE(session.Ready()) << session.Log();
    CWaylandTarget target(session, "target");
    ASSERT_TRUE(target.WaitFor("ready")) << target.Events();
    auto pKeyboard = OpenPortalKeyboard(session);
    ASSERT_TRUE(pKeyboard);
    // The consent dialog had the focus; it goes back to the window once the dialog is gone.
    ASSERT_TRUE(target.WaitForFocus()) << target.Events();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(target.WaitForFocus()) << target.Events();

    std::vector<Record> records = kTestLayoutRecords;
    std::string strExpected;
    std::u32string strSkipped;
    for (const Record& record : records) {
        Deliver(pKeyboard.get(), record, [&](const std::u32string& str) { strSkipped += str; });
        strExpected += Typed(record);
    }
    // ø is not on the layout: left out, not replaced by another character.
    Deliver(pKeyboard.get(), {"x\xf8y", '\r'}, [&](const std::u32string& str) { strSkipped += str; });
    strExpected += "xy\n";
    EXPECT_EQ(target.Received(strExpected.size()), strExpected);
    EXPECT_EQ(strSkipped, U"\u00f8");
    EXPECT_EQ(target.KeysDown(), 0) << "every key released, Shift and AltGr included";
}

TEST(GnomeTyping, AnX11WindowReceivesDollarAndEuro) {
    for (const char* pszLayout : {"us", "de"}) {
        SCOPED_TRACE(pszLayout);
        CWaylandSession session(CWaylandSession::kMutter, pszLayout, {}, true);
        ASSERT_TRUE(session.Ready()) << session.Log();
        auto pKeyboard = OpenPortalKeyboard(session);
        ASSERT_TRUE(pKeyboard);
        ExpectDollarAndEuroInAnXterm(session, pKeyboard.get(), pszLayout);
    }
}

// GNOME's shell with the input sources us and de, de used last: the keys follow de from the connect on,
// and us once the user has switched to it (Super+Space) while connected.
TEST(GnomeTyping, TheActiveInputSourceIsFollowed) {
    CWaylandSession session(CWaylandSession::kGnomeShell, "us,de");
    ASSERT_TRUE(session.Ready()) << session.Log();
    CWaylandTarget target(session, "target");
    ASSERT_TRUE(target.WaitFor("ready")) << target.Events();
    auto pKeyboard = OpenPortalKeyboard(session);
    ASSERT_TRUE(pKeyboard);
    EXPECT_FALSE(pKeyboard->TypesOnFirstOfSeveralLayouts());
    ASSERT_TRUE(target.WaitForFocus()) << target.Events();

    std::string strExpected;
    std::u32string strSkipped;
    const auto deliver = [&](const Record& record) {
        Deliver(pKeyboard.get(), record, [&](const std::u32string& str) { strSkipped += str; });
        strExpected += Typed(record);
    };
    deliver({"yz\xdf\xe4@", '\r'});  // y and z change places on de; ß ä only there
    ASSERT_EQ(target.Received(strExpected.size()), strExpected);

    // The shell keeps the switch in its settings, and the settings portal tells it on the bus: once it
    // has, the next record is typed on us.
    CBusMonitor settings(session, "settings", {"type='signal',interface='org.freedesktop.portal.Settings'"});
    ASSERT_TRUE(settings.Listening());
    ASSERT_EQ(std::system("/usr/bin/python3 " SKARN_TEST_SCRIPTS "/gnome_next_source.py"), 0);
    ASSERT_TRUE(settings.WaitFor("mru-sources")) << settings.Log();
    ASSERT_TRUE(target.WaitForFocus()) << target.Events();
    deliver({"yz@", '\r'});
    EXPECT_EQ(target.Received(strExpected.size()), strExpected) << target.Events();
    EXPECT_TRUE(strSkipped.empty());
    EXPECT_EQ(target.KeysDown(), 0);
}

// The user says no: nothing is typed, the user is told why, and records still reach the display.
TEST(GnomeTyping, ARefusedConsentIsTold) {
    CWaylandSession session(CWaylandSession::kMutter, "us");
    ASSERT_TRUE(session.Ready()) << session.Log();
    AnswerConsent(session, "cancel");
    CEngineOnPty engine;
    ASSERT_TRUE(engine.serial.Connect());
    engine.pty.Write("V1\r");
    engine.DisconnectAfterLines(1);
    EXPECT_EQ(engine.owner.Lines(), std::vector<std::string>{"C01"});
    const auto boxes = engine.owner.Boxes();
    ASSERT_EQ(boxes.size(), 1u) << ReadFile(session.Dir() / "consent.log");
    EXPECT_EQ(boxes[0].strText, LoadString(IDS_KEYS_PORTAL_REFUSED, Language::English));
    EXPECT_EQ(boxes[0].icon, CSkarnOwner::kIconWarning);
}

}  // namespace

namespace {

// The class of an X window or of the nearest of its parents that has one ("" for none).
std::string WindowClass(xcb_connection_t* pConn, xcb_window_t window) {
    while (window != XCB_NONE) {
        xcb_get_property_reply_t* pProperty = xcb_get_property_reply(
            pConn, xcb_get_property(pConn, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
        std::string strClass;
        if (pProperty && xcb_get_property_value_length(pProperty) > 0) {
            strClass.assign(static_cast<const char*>(xcb_get_property_value(pProperty)),
                            xcb_get_property_value_length(pProperty));
        }
        std::free(pProperty);
        if (!strClass.empty())
            return strClass;
        xcb_query_tree_reply_t* pTree = xcb_query_tree_reply(pConn, xcb_query_tree(pConn, window), nullptr);
        window = pTree && pTree->parent != pTree->root ? pTree->parent : XCB_NONE;
        std::free(pTree);
    }
    return {};
}

// Whether the X window with the keyboard focus is one of the program's (its class "skarn").
bool SkarnHasTheXFocus(xcb_connection_t* pConn) {
    xcb_get_input_focus_reply_t* pFocus =
        xcb_get_input_focus_reply(pConn, xcb_get_input_focus(pConn), nullptr);
    const xcb_window_t focus = pFocus ? pFocus->focus : XCB_NONE;
    std::free(pFocus);
    return focus > XCB_INPUT_FOCUS_POINTER_ROOT && WindowClass(pConn, focus).starts_with("skarn");
}

// The program's settings for a connection at its start: COM1 on the pseudo-terminal, keystrokes on, and
// the log file, which it opens once the keyboard is open (on GNOME, once the user has consented).
void ConnectAtStart(const CPtyPair& pty, const std::filesystem::path& log) {
    CRegistry(kSkarnPortsKey).WriteString("COM1", pty.SlavePath());
    CRegSkarn reg;
    reg.SetPort(1);
    reg.SetAutoConnect(1);
    reg.SetToWindow(1);
    reg.SetToFile(1);
    reg.SetToFilename(log.string());
}

// Starts the program in the session as a user starts it, with the hive's folders as its own; its
// standard error into err.
pid_t StartProgram(CWaylandSession& session, const CScopedHive& hive, const std::filesystem::path& err,
                   std::map<std::string, std::string> env) {
    env.insert({{"XDG_CONFIG_HOME", (hive.Dir() / "config").string()},
                {"XDG_CONFIG_DIRS", (hive.Dir() / "preset").string()},
                {"XDG_STATE_HOME", (hive.Dir() / "state").string()}});
    return session.Spawn({SKARN_EXECUTABLE}, hive.Dir() / "out.txt", err, env);
}

// The notices the program hands to the desktop's notification service, for a CBusMonitor. On KWin,
// mutter and weston the service is dunst, which the session's bus starts at the first notice; on GNOME's
// shell the shell's own.
constexpr const char* kNotices = "interface='org.freedesktop.Notifications',member='Notify'";

struct NoticeCase {
    const char* pszName;
    CWaylandSession::Kind kind;
    bool bXWayland;  // the program on the session's XWayland, else a native Wayland client
};

void PrintTo(const NoticeCase& c, std::ostream* pOut) {
    *pOut << c.pszName;
}

class WaylandNotice : public testing::TestWithParam<NoticeCase> {};

// The program as a user starts it on KDE or GNOME, natively or on XWayland, connecting at its start;
// then the user's program comes up and has the focus. A record with a character that the layout lacks
// is told ("not typed") while the records go on: the notice, through the desktop's notification
// service, takes no keyboard focus, and every record after it arrives whole in the user's program.
TEST_P(WaylandNotice, ANoticeDuringTypingLeavesEveryLaterRecordInTheUsersProgram) {
    const NoticeCase& c = GetParam();
    CWaylandSession session(c.kind, "us", {SKARN_EXECUTABLE}, c.bXWayland);
    ASSERT_TRUE(session.Ready()) << session.Log();
    if (c.kind == CWaylandSession::kMutter || c.kind == CWaylandSession::kGnomeShell)
        AnswerConsent(session, "share");

    CScopedHive hive;
    CPtyPair pty;
    const std::filesystem::path log = hive.Dir() / "log.txt", err = hive.Dir() / "err.txt";
    ConnectAtStart(pty, log);
    std::map<std::string, std::string> env;
    if (c.bXWayland) {
        env.insert({{"QT_QPA_PLATFORM", "xcb"},
                    {"DISPLAY", session.XDisplay()},
                    {"XAUTHORITY", session.XAuthority()}});
    } else {
        // The client side of the Wayland connection on standard error: it shows when the program's
        // window has the keyboard focus.
        env.insert({{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DEBUG", "client"}});
    }
    CBusMonitor notices(session, "notices", {kNotices});
    ASSERT_TRUE(notices.Listening());
    ASSERT_GT(StartProgram(session, hive, err, env), 0);

    // The log file is opened after the keyboard (and, on GNOME, after the consent): connected.
    ASSERT_TRUE(WaitUntil(20s, [&] { return std::filesystem::exists(log); }))
        << "the program did not connect\n"
        << ReadFile(session.Dir() / "consent.log");
    // The program's window comes up with the focus, as at every start.
    if (c.bXWayland) {
        CScopedEnv authority("XAUTHORITY", session.XAuthority());
        xcb_connection_t* pConn = xcb_connect(session.XDisplay().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(pConn));
        const bool bFocused = WaitUntil(20s, [&] { return SkarnHasTheXFocus(pConn); });
        xcb_disconnect(pConn);
        ASSERT_TRUE(bFocused) << "the program's window did not come up\n" << ReadFile(err);
    } else {
        ASSERT_TRUE(WaitUntil(20s, [&] {
            const std::string strErr = ReadFile(err);
            for (size_t n = strErr.find("wl_keyboard@"); n != std::string::npos;
                 n = strErr.find("wl_keyboard@", n + 1)) {
                const size_t nDot = strErr.find_first_not_of("0123456789", n + 12);
                if (nDot != std::string::npos && strErr.compare(nDot, 7, ".enter(") == 0)
                    return true;
            }
            return false;
        })) << "the program's window did not come up";
    }
    // The user's program, started now, takes the focus from it.
    CWaylandTarget target(session, "user");
    ASSERT_TRUE(target.WaitForFocus(20)) << target.Events();

    pty.Write("abc\r");
    pty.Write("x\xf8y\r");  // ø is not on the US layout
    std::string strExpected = "abc\nxy\n";
    ASSERT_EQ(target.Received(strExpected.size()), strExpected);
    EXPECT_TRUE(notices.WaitFor("U+00F8")) << "no notice was told\n" << notices.Log();
    for (int i = 1; i <= 9; ++i) {
        const std::string strRecord = "R" + std::to_string(i) + "-0123456789";
        pty.Write(strRecord + "\r");
        strExpected += strRecord + "\n";
        ASSERT_EQ(target.Received(strExpected.size()), strExpected) << target.Events();
    }
    const std::string strEvents = target.Events();
    EXPECT_EQ(strEvents.find("leave"), std::string::npos) << "the user's program lost the focus\n"
                                                          << strEvents;
    EXPECT_EQ(target.KeysDown(), 0);
}

INSTANTIATE_TEST_SUITE_P(Desktops, WaylandNotice,
                         testing::Values(NoticeCase{"KWinNative", CWaylandSession::kKWin, false},
                                         NoticeCase{"MutterNative", CWaylandSession::kMutter, false},
                                         NoticeCase{"GnomeShellNative", CWaylandSession::kGnomeShell, false},
                                         NoticeCase{"KWinXWayland", CWaylandSession::kKWin, true},
                                         NoticeCase{"MutterXWayland", CWaylandSession::kMutter, true}),
                         [](const testing::TestParamInfo<NoticeCase>& info) { return info.param.pszName; });

// weston offers no route, and GNOME's portal is installed: D-Bus starts it on the session's bus, where it
// cannot make a remote-desktop session (it needs mutter). The program, started as a user starts it,
// tells that this desktop offers no way to type, not that a portal failed, and the records still reach
// the log file.
TEST(WaylandRoutes, WithGnomesPortalOnADesktopWithoutARouteTheProgramTellsNoWayToType) {
    CWaylandSession session(CWaylandSession::kWestonWithBus);
    ASSERT_TRUE(session.Ready()) << session.Log();
    // D-Bus starts the portal, which offers its remote-desktop interface here too.
    const int nPortal = std::system(
        "busctl --user get-property org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop "
        "org.freedesktop.portal.RemoteDesktop version >/dev/null");
    ASSERT_EQ(nPortal, 0) << "the portal is not on the session's bus";

    CScopedHive hive;
    CPtyPair pty;
    const std::filesystem::path log = hive.Dir() / "log.txt", err = hive.Dir() / "err.txt";
    ConnectAtStart(pty, log);
    CBusMonitor notices(session, "notices", {kNotices});
    ASSERT_TRUE(notices.Listening());
    ASSERT_GT(StartProgram(session, hive, err, {{"QT_QPA_PLATFORM", "wayland"}, {"LANGUAGE", "en_US"}}), 0);
    ASSERT_TRUE(WaitUntil(20s, [&] { return std::filesystem::exists(log); }))
        << "the program did not connect\n"
        << ReadFile(err);
    pty.Write("T1\r");
    EXPECT_TRUE(WaitUntil(20s, [&] { return ReadFile(log) == "T1\r"; })) << ReadFile(log);
    EXPECT_TRUE(notices.WaitFor("this Wayland desktop offers no way to type"))
        << notices.Log() << ReadFile(err);
    EXPECT_EQ(notices.Log().find("portal could not start a session"), std::string::npos);
}

}  // namespace
