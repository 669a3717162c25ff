// Keystrokes into a real window: an xterm running `cat` into a file, on the X server that the test
// runs under (xvfb-run -s -noreset), for several keyboard layouts. What arrived is read back from the
// file, so the test sees what a user's program would have received.

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>
// The XKB header names a member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include "engine/receptionsettings.h"
#include "engine/recorddelivery.h"
#include "engine/skarnserial.h"
#include "platform/keyboard.h"
#include "platform/stdiofile.h"
#include "tests/testsupport.h"
#include "tests/xtarget.h"

namespace {

using namespace std::literals;
namespace fs = std::filesystem;

bool HaveProgram(const char* pszName) {
    return std::system(("command -v " + std::string(pszName) + " >/dev/null 2>&1").c_str()) == 0;
}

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

// The server's keyboard mapping: every keycode's keysyms.
std::vector<xcb_keysym_t> KeyboardMapping(xcb_connection_t* pConn) {
    const xcb_setup_t* pSetup = xcb_get_setup(pConn);
    const int nKeycodes = pSetup->max_keycode - pSetup->min_keycode + 1;
    auto* pReply = xcb_get_keyboard_mapping_reply(
        pConn, xcb_get_keyboard_mapping(pConn, pSetup->min_keycode, nKeycodes), nullptr);
    if (!pReply)
        return {};
    const xcb_keysym_t* pSyms = xcb_get_keyboard_mapping_keysyms(pReply);
    std::vector<xcb_keysym_t> syms(pSyms, pSyms + xcb_get_keyboard_mapping_keysyms_length(pReply));
    std::free(pReply);
    return syms;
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

    // COM1 on the pty, typed, shown and logged into log.txt of the test's folder, emptied at connect.
    void WithAllOutputs(CHeadlessOwner& owner, const CPtyPair& pty) const {
        CRegistry(kSkarnPortsKey).WriteString("COM1", pty.SlavePath());
        CRegSkarn& reg = owner.m_Reg;
        reg.SetPort(1);
        reg.SetToFile(1);
        reg.SetToWindow(1);
        reg.SetToThis(1);
        reg.SetFileOverwrite(1);
        reg.SetToFilename((m_dir / "log.txt").string());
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

// A code point as UTF-8.
std::string Utf8(char32_t cp) {
    if (cp < 0x80)
        return std::string(1, static_cast<char>(cp));
    if (cp < 0x800)
        return {static_cast<char>(0xc0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3f))};
    return {static_cast<char>(0xe0 | cp >> 12), static_cast<char>(0x80 | (cp >> 6 & 0x3f)),
            static_cast<char>(0x80 | (cp & 0x3f))};
}

// Every character of Windows-1252 above 0x7F in one record: most are on neither layout, so the
// record needs more spare keys than the server has free, and spare keys take new characters while
// it is typed (À and à, 32 characters apart, share a key that has by then gone to another letter).
TEST_F(TypingTest, ARecordNeedingMoreSpareKeysThanThereAreArrivesWhole) {
    // Windows-1252 at 0x80 to 0x9F; 0 where it defines no character. From 0xA0 on it is Latin-1.
    const char32_t high[32] = {0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                               0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017d, 0,
                               0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                               0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178};
    std::string strRecord, strExpected;
    for (unsigned byte = 0x80; byte <= 0xff; ++byte) {
        const char32_t cp = byte < 0xa0 ? high[byte - 0x80] : byte;
        if (cp == 0)
            continue;
        strRecord += static_cast<char>(byte);
        strExpected += Utf8(cp);
    }
    ASSERT_EQ(strRecord.size(), 123u);
    strExpected += '\r';

    for (const char* pszLayout : {"us", "de"}) {
        SCOPED_TRACE(pszLayout);
        ASSERT_EQ(std::system(("setxkbmap -layout " + std::string(pszLayout)).c_str()), 0);
        const std::vector<xcb_keysym_t> mapping = KeyboardMapping(m_pConn);
        ASSERT_FALSE(mapping.empty());
        CTargetWindow window(m_dir / pszLayout);
        ASSERT_TRUE(window.Ready());
        window.Focus(m_pConn);

        auto pKeyboard = CKeyboard::Open();
        ASSERT_TRUE(pKeyboard);
        CReceptionSettings settings;
        settings.strForwardChar = "\r";
        CRecordDelivery(settings, nullptr, pKeyboard.get(), nullptr).Deliver(strRecord);
        EXPECT_EQ(window.Received(strExpected.size()), strExpected);
        EXPECT_TRUE(NoKeyIsDown(m_pConn));
        pKeyboard.reset();
        EXPECT_EQ(KeyboardMapping(m_pConn), mapping);  // every spare key given back
    }
}

// A connection that hears of every change of the core keyboard's keymap, as an XKB client (the window
// manager, a toolkit) does: one map notification per change, however many devices it was applied to.
class CKeymapWatch {
public:
    CKeymapWatch() : m_pConn(xcb_connect(nullptr, nullptr)) {
        uint8_t nEventBase = 0;
        m_bOk = !xcb_connection_has_error(m_pConn) &&
                xkb_x11_setup_xkb_extension(
                    m_pConn, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &nEventBase, nullptr);
        m_nEventBase = nEventBase;
        xcb_xkb_select_events(m_pConn, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_MAP_NOTIFY, 0,
                              XCB_XKB_EVENT_TYPE_MAP_NOTIFY, XCB_XKB_MAP_PART_KEY_SYMS,
                              XCB_XKB_MAP_PART_KEY_SYMS, nullptr);
        Changes();
    }
    ~CKeymapWatch() { xcb_disconnect(m_pConn); }
    bool Ok() const { return m_bOk; }
    // The changes of the keys' symbols since the last call.
    int Changes() {
        std::free(xcb_get_input_focus_reply(m_pConn, xcb_get_input_focus(m_pConn), nullptr));
        int nChanges = 0;
        while (xcb_generic_event_t* pEvent = xcb_poll_for_event(m_pConn)) {
            const auto* pMap = reinterpret_cast<const xcb_xkb_map_notify_event_t*>(pEvent);
            if ((pEvent->response_type & 0x7f) == m_nEventBase && pMap->xkbType == XCB_XKB_MAP_NOTIFY &&
                (pMap->changed & XCB_XKB_MAP_PART_KEY_SYMS))
                ++nChanges;
            std::free(pEvent);
        }
        return nChanges;
    }

private:
    xcb_connection_t* m_pConn;
    uint8_t m_nEventBase = 0;
    bool m_bOk = false;
};

// Every X client rebuilds its keymap at each change, the window manager first: the characters a
// record lacks on the layout are bound in one change, records that need them again change nothing,
// and the keys are given back in one change when the keyboard goes (at Disconnect).
TEST_F(TypingTest, SpareKeysAreBoundOncePerRecordAndKeptUntilDisconnect) {
    ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
    const std::vector<xcb_keysym_t> mapping = KeyboardMapping(m_pConn);
    CTargetWindow window(m_dir);
    ASSERT_TRUE(window.Ready());
    window.Focus(m_pConn);
    auto pKeyboard = CKeyboard::Open();
    ASSERT_TRUE(pKeyboard);
    CReceptionSettings settings;
    settings.strForwardChar = "\r";
    CKeymapWatch watch;
    ASSERT_TRUE(watch.Ok());

    // One change, as the server tells it (once for each device it applies to), for a record with
    // one character the us layout lacks (æ); then é ø å ½, É on é's key with Shift.
    CRecordDelivery(settings, nullptr, pKeyboard.get(), nullptr).Deliver("x\xe6");
    const int nOneChange = watch.Changes();
    ASSERT_GT(nOneChange, 0);
    CRecordDelivery(settings, nullptr, pKeyboard.get(), nullptr)
        .Deliver(
            "a\xe9-\xf8\xe5\xbd"
            "1");
    EXPECT_EQ(watch.Changes(), nOneChange);
    CRecordDelivery(settings, nullptr, pKeyboard.get(), nullptr).Deliver("\xbd\xc9\xe5\xf8\xe9\xc6");
    CRecordDelivery(settings, nullptr, pKeyboard.get(), nullptr).Deliver("b2");
    EXPECT_EQ(watch.Changes(), 0);
    EXPECT_EQ(window.Received(27),
              "x\xc3\xa6\ra\xc3\xa9-\xc3\xb8\xc3\xa5\xc2\xbd"
              "1\r\xc2\xbd\xc3\x89\xc3\xa5\xc3\xb8\xc3\xa9\xc3\x86\rb2\r");
    EXPECT_NE(KeyboardMapping(m_pConn), mapping);

    pKeyboard.reset();
    EXPECT_EQ(watch.Changes(), nOneChange);
    EXPECT_EQ(KeyboardMapping(m_pConn), mapping);
    EXPECT_TRUE(NoKeyIsDown(m_pConn));
}

// A layout switch replaces the whole keymap, lent keys included: the next record binds its
// characters again, and the keys of the new layout are left as it has them.
TEST_F(TypingTest, ALayoutSwitchBetweenRecordsTakesBackTheLentKeys) {
    ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
    CTargetWindow window(m_dir);
    ASSERT_TRUE(window.Ready());
    window.Focus(m_pConn);
    auto pKeyboard = CKeyboard::Open();
    ASSERT_TRUE(pKeyboard);
    CReceptionSettings settings;
    settings.strForwardChar = "\r";
    CRecordDelivery(settings, nullptr, pKeyboard.get(), nullptr).Deliver("\xe9\xf8");
    ASSERT_EQ(window.Received(5), "\xc3\xa9\xc3\xb8\r");
    ASSERT_EQ(std::system("setxkbmap -layout de"), 0);
    const std::vector<xcb_keysym_t> mapping = KeyboardMapping(m_pConn);
    CRecordDelivery(settings, nullptr, pKeyboard.get(), nullptr).Deliver("\xf8\xdf\xe9z");
    EXPECT_EQ(window.Received(13), "\xc3\xa9\xc3\xb8\r\xc3\xb8\xc3\x9f\xc3\xa9z\r");
    pKeyboard.reset();
    EXPECT_EQ(KeyboardMapping(m_pConn), mapping);
    EXPECT_TRUE(NoKeyIsDown(m_pConn));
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

// Gives all but nLeft of the keys without any symbol a symbol for the life of the object (one that
// no record asks for), so that a record runs short of spare keys.
class CFewSpareKeys {
public:
    CFewSpareKeys(xcb_connection_t* pConn, size_t nLeft) : m_pConn(pConn) {
        const xcb_setup_t* pSetup = xcb_get_setup(pConn);
        const std::vector<xcb_keysym_t> mapping = KeyboardMapping(pConn);
        const size_t nKeycodes = pSetup->max_keycode - pSetup->min_keycode + 1;
        const size_t nWidth = mapping.size() / nKeycodes;
        std::vector<xcb_keycode_t> free;
        for (size_t i = 0; i < nKeycodes; ++i) {
            bool bEmpty = true;
            for (size_t j = 0; j < nWidth; ++j)
                bEmpty = bEmpty && mapping[i * nWidth + j] == XCB_NO_SYMBOL;
            if (bEmpty && pSetup->min_keycode + i > 8)
                free.push_back(static_cast<xcb_keycode_t>(pSetup->min_keycode + i));
        }
        m_nFree = free.size();
        constexpr xcb_keysym_t kF35 = 0xffe0;
        for (size_t i = nLeft; i < free.size(); ++i) {
            xcb_change_keyboard_mapping(pConn, 1, free[i], 1, &kF35);
            m_taken.push_back(free[i]);
        }
        std::free(xcb_get_input_focus_reply(pConn, xcb_get_input_focus(pConn), nullptr));
    }
    ~CFewSpareKeys() {
        constexpr xcb_keysym_t kNone = XCB_NO_SYMBOL;
        for (xcb_keycode_t keycode : m_taken)
            xcb_change_keyboard_mapping(m_pConn, 1, keycode, 1, &kNone);
        std::free(xcb_get_input_focus_reply(m_pConn, xcb_get_input_focus(m_pConn), nullptr));
    }
    size_t Free() const { return m_nFree; }

private:
    xcb_connection_t* m_pConn;
    std::vector<xcb_keycode_t> m_taken;
    size_t m_nFree = 0;
};

// With two spare keys for a record that needs more, each new character waits for the key pressed
// longest ago, 10 ms before. Letters keep their case on a key that held another character before,
// with Caps Lock off and on.
TEST_F(TypingTest, SpareKeysAreReusedWhenFewAreFree) {
    ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
    const std::vector<xcb_keysym_t> mapping = KeyboardMapping(m_pConn);
    // é ø å É Ø Å ½ é Ð: the key that had é has another letter by the time É and é come again.
    const std::string strRecord = "\xe9\xf8\xe5\xc9\xd8\xc5\xbd\xe9\xd0";
    const std::string strTyped = "\xc3\xa9\xc3\xb8\xc3\xa5\xc3\x89\xc3\x98\xc3\x85\xc2\xbd\xc3\xa9\xc3\x90\r";
    {
        // Before the window starts, so that it has not many mapping changes to catch up with when
        // the typing begins.
        CFewSpareKeys few(m_pConn, 2);
        ASSERT_GT(few.Free(), 2u);
        CTargetWindow window(m_dir);
        ASSERT_TRUE(window.Ready());
        window.Focus(m_pConn);
        auto pKeyboard = CKeyboard::Open();
        ASSERT_TRUE(pKeyboard);
        CReceptionSettings settings;
        settings.strForwardChar = "\r";
        CRecordDelivery(settings, nullptr, pKeyboard.get(), nullptr).Deliver(strRecord);
        ToggleCapsLock(m_pConn);
        CRecordDelivery(settings, nullptr, pKeyboard.get(), nullptr).Deliver(strRecord);
        ToggleCapsLock(m_pConn);
        EXPECT_EQ(window.Received(2 * strTyped.size()), strTyped + strTyped);
    }
    EXPECT_TRUE(NoKeyIsDown(m_pConn));
    EXPECT_EQ(KeyboardMapping(m_pConn), mapping);
}

// A tag's control characters are never typed: in a terminal, Escape sequences, Ctrl-O, Ctrl-U, Ctrl-C,
// a backspace, a line feed or a carriage return inside a record would act. The forward character the
// user chose still follows the record; the display and the log keep the record whole.
TEST_F(TypingTest, ControlCharactersInARecordAreNeverTyped) {
    ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
    CTargetWindow window(m_dir);
    ASSERT_TRUE(window.Ready());
    window.Focus(m_pConn);
    auto pKeyboard = CKeyboard::Open();
    ASSERT_TRUE(pKeyboard);
    CScopedHive hive;
    CHeadlessOwner display;
    std::u32string strSkipped;
    CReceptionSettings settings;
    settings.strForwardChar = "\r";
    const std::string strRecord =
        "a\x1b[200~b\x0f"
        "c\x15"
        "d\x03"
        "e\x08"
        "f\ng\rh\x7f"
        "i\tj";
    CRecordDelivery(settings, nullptr, pKeyboard.get(), &display, [&](const std::u32string& str) {
        strSkipped += str;
    }).Deliver(strRecord);
    EXPECT_EQ(window.Received(16), "a[200~bcdefghij\r");
    EXPECT_EQ(strSkipped, U"\x1b\x0f\x15\x03\x08\n\r\x7f\t");
    EXPECT_EQ(display.Lines(), std::vector<std::string>{strRecord});
    EXPECT_TRUE(NoKeyIsDown(m_pConn));
}

// Disconnect stops the typing at the next key instead of waiting for every queued keystroke: of a
// record that would take half a minute to type (no upper length limit) and the records behind it,
// nothing more is typed once Disconnect has returned, nothing is held down, and the log file and the
// display still get every record.
TEST_F(TypingTest, DisconnectStopsTheTypingAtTheNextKey) {
    ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
    CTargetWindow window(m_dir);
    ASSERT_TRUE(window.Ready());
    window.Focus(m_pConn);

    CScopedHive hive;
    CPtyPair pty;
    CHeadlessOwner owner;
    WithAllOutputs(owner, pty);
    owner.m_Reg.SetMaxChar(0);
    CSkarnSerial serial;
    serial.Init(&owner);
    ASSERT_TRUE(serial.Connect());
    const std::string strLong(3000, 'x');
    pty.Write(strLong + "\rR2\rR3\r");
    ASSERT_GE(window.Received(20).size(), 20u) << "the typing did not begin";
    serial.Disconnect();
    const size_t nTyped = ReadFile(window.OutputFile()).size();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(ReadFile(window.OutputFile()).size(), nTyped) << "keys were typed after Disconnect";
    EXPECT_LT(nTyped, strLong.size());
    EXPECT_TRUE(NoKeyIsDown(m_pConn));
    EXPECT_EQ(ReadFile(m_dir / "log.txt"), strLong + "\rR2\rR3\r");
    EXPECT_EQ(owner.Lines(), (std::vector<std::string>{strLong, "R2", "R3"}));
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
    WithAllOutputs(owner, pty);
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
