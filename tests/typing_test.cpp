// Keystrokes into a real window: an xterm running `cat` into a file, on the X server that the test
// runs under (xvfb-run -s -noreset), for several keyboard layouts. What arrived is read back from the
// file, so the test sees what a user's program would have received.

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "engine/receptionsettings.h"
#include "engine/recorddelivery.h"
#include "engine/skarnserial.h"
#include "platform/keyboard.h"
#include "platform/stdiofile.h"
#include "tests/testsupport.h"

namespace {

using namespace std::literals;
namespace fs = std::filesystem;

bool HaveProgram(const char* pszName) {
    return std::system(("command -v " + std::string(pszName) + " >/dev/null 2>&1").c_str()) == 0;
}

// An xterm whose shell copies every byte it receives, raw, into a file.
class CTargetWindow {
public:
    explicit CTargetWindow(const fs::path& dir) : m_out(dir / "typed"), m_idFile(dir / "window") {
        fs::create_directories(dir);
        const std::string strCommand =
            "LC_ALL=C.UTF-8 xterm -u8 -geometry 80x10+0+0 -e sh -c 'echo $WINDOWID > " + m_idFile.string() +
            "; stty raw -echo; exec cat > " + m_out.string() + "' >/dev/null 2>&1 & echo $!";
        FILE* pPipe = ::popen(strCommand.c_str(), "r");
        if (pPipe) {
            if (std::fscanf(pPipe, "%d", &m_pid) != 1)
                m_pid = -1;
            ::pclose(pPipe);
        }
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < deadline && m_window == 0;) {
            std::this_thread::sleep_for(20ms);
            m_window = static_cast<uint32_t>(std::strtoul(ReadFile(m_idFile).c_str(), nullptr, 10));
        }
        std::this_thread::sleep_for(300ms);  // the shell has set the terminal raw
    }

    ~CTargetWindow() {
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
    }

    bool Ready() const { return m_window != 0; }

    // Gives the window the keyboard focus (there is no window manager to do it).
    void Focus(xcb_connection_t* pConn) const {
        xcb_set_input_focus(pConn, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(pConn, xcb_get_input_focus(pConn), nullptr));
    }

    // What the window received so far, once it holds at least nBytes (or after a time-out).
    std::string Received(size_t nBytes) const {
        std::string strText;
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < deadline;) {
            strText = ReadFile(m_out);
            if (strText.size() >= nBytes)
                break;
            std::this_thread::sleep_for(20ms);
        }
        std::this_thread::sleep_for(100ms);  // anything beyond what was expected shows up too
        return ReadFile(m_out);
    }

private:
    fs::path m_out, m_idFile;
    int m_pid = -1;
    uint32_t m_window = 0;
};

bool NoKeyIsDown(xcb_connection_t* pConn) {
    auto* pReply = xcb_query_keymap_reply(pConn, xcb_query_keymap(pConn), nullptr);
    if (!pReply)
        return false;
    bool bNone = true;
    for (uint8_t byte : pReply->keys)
        bNone = bNone && byte == 0;
    std::free(pReply);
    return bNone;
}

class TypingTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display: run under xvfb-run -s -noreset";
        if (!HaveProgram("xterm") || !HaveProgram("setxkbmap"))
            GTEST_SKIP() << "xterm and setxkbmap are needed";
        m_pConn = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(m_pConn));
    }
    void TearDown() override {
        if (m_pConn)
            xcb_disconnect(m_pConn);
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    fs::path m_dir = MakeTempDir();
    xcb_connection_t* m_pConn = nullptr;
};

// Records are bytes of Windows-1252; the window receives UTF-8.
TEST_F(TypingTest, CharactersEnterAndTabArriveUnderEachLayout) {
    struct Record {
        std::string strBytes;
        char cForward;
        std::string strReceived;
    };
    const std::vector<Record> records = {
        {"abcXYZ019", '\r', "abcXYZ019\r"},
        {"@\\{~", '\t', "@\\{~\t"},
        {"\xdf\xe9\x80", '\r', "\xc3\x9f\xc3\xa9\xe2\x82\xac\r"},  // ß é €
        {"\xd0-\xbd", '\0', "\xc3\x90-\xc2\xbd"},                  // Ð ½, on neither layout
        {"a\x81z", '\r', "az\r"},                                  // a byte with no character is not typed
    };
    std::string strExpected;
    for (const Record& record : records)
        strExpected += record.strReceived;

    for (const char* pszLayout : {"us", "de"}) {
        SCOPED_TRACE(pszLayout);
        ASSERT_EQ(std::system(("setxkbmap -layout " + std::string(pszLayout)).c_str()), 0);
        CTargetWindow window(m_dir / pszLayout);
        ASSERT_TRUE(window.Ready());
        window.Focus(m_pConn);

        auto pKeyboard = CKeyboard::Open();
        ASSERT_TRUE(pKeyboard);
        CScopedHive hive;
        CHeadlessOwner display;
        for (const Record& record : records) {
            CReceptionSettings settings;
            if (record.cForward)
                settings.strForwardChar = std::string(1, record.cForward);
            CRecordDelivery(settings, nullptr, pKeyboard.get(), &display).Deliver(record.strBytes);
        }
        EXPECT_EQ(window.Received(strExpected.size()), strExpected);
        EXPECT_TRUE(NoKeyIsDown(m_pConn));
        EXPECT_EQ(display.Lines().size(), records.size());
    }
}

// Presses and releases the key that locks the Lock modifier (Caps Lock).
void ToggleCapsLock(xcb_connection_t* pConn) {
    auto* pReply = xcb_get_modifier_mapping_reply(pConn, xcb_get_modifier_mapping(pConn), nullptr);
    ASSERT_TRUE(pReply);
    const xcb_keycode_t keycode =
        xcb_get_modifier_mapping_keycodes(pReply)[1 * pReply->keycodes_per_modifier];
    std::free(pReply);
    ASSERT_NE(keycode, 0);
    xcb_test_fake_input(pConn, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(pConn, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(pConn, xcb_get_input_focus(pConn), nullptr));
}

// A user who left Caps Lock on still gets the record as it was read.
TEST_F(TypingTest, CapsLockDoesNotChangeWhatIsTyped) {
    ASSERT_EQ(std::system("setxkbmap -layout de"), 0);
    CTargetWindow window(m_dir);
    ASSERT_TRUE(window.Ready());
    window.Focus(m_pConn);
    auto pKeyboard = CKeyboard::Open();
    ASSERT_TRUE(pKeyboard);
    ToggleCapsLock(m_pConn);
    CReceptionSettings settings;
    settings.strForwardChar = "\r";
    // On the layout, on AltGr, and through spare keys (é, ø, Æ are not on the German layout).
    CRecordDelivery(settings, nullptr, pKeyboard.get(), nullptr).Deliver("aB1!\xe4@\xe9\xf8\xc6");
    ToggleCapsLock(m_pConn);
    EXPECT_EQ(window.Received(14), "aB1!\xc3\xa4@\xc3\xa9\xc3\xb8\xc3\x86\r");
    EXPECT_TRUE(NoKeyIsDown(m_pConn));
}

// The road of one record: from the serial line to the log file, the keyboard and the display.
TEST_F(TypingTest, ARecordTravelsFromThePortToAllThreeOutputs) {
    ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
    CTargetWindow window(m_dir);
    ASSERT_TRUE(window.Ready());
    window.Focus(m_pConn);

    CScopedHive hive;
    CPtyPair pty;
    CHeadlessOwner owner;
    CRegistry(kSkarnPortsKey).WriteString("COM1", pty.SlavePath());
    CRegSkarn& reg = owner.m_Reg;
    reg.SetPort(1);
    reg.SetToFile(1);
    reg.SetToWindow(1);
    reg.SetToThis(1);
    reg.SetFileOverwrite(1);
    reg.SetToFilename((m_dir / "log.txt").string());
    CSkarnSerial serial;
    serial.Init(&owner);
    ASSERT_TRUE(serial.Connect());
    EXPECT_TRUE(owner.Boxes().empty());
    pty.Write("I0123456789ABCDEF\r");
    EXPECT_EQ(window.Received(19), "40EFCDAB8967452301\r");
    serial.Disconnect();
    EXPECT_EQ(ReadFile(m_dir / "log.txt"), "40EFCDAB8967452301\r");
    EXPECT_EQ(owner.Lines(), std::vector<std::string>{"40EFCDAB8967452301"});
    EXPECT_TRUE(NoKeyIsDown(m_pConn));
}

}  // namespace
