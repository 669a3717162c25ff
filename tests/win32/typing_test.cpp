// Keystrokes through SendInput into a real Win32 edit control under Wine, under the X keyboard layout
// that ctest sets for the run ("us" or "de"): what arrives must be exactly what was typed, and no key
// may be left down. The keys are typed from a thread of their own, as the reception thread types
// them, while the window's thread handles its messages.

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "engine/logwriter.h"
#include "engine/receptionsettings.h"
#include "engine/recorddelivery.h"
#include "engine/skarnserial.h"
#include "platform/keyboard.h"
#include "resources/widetext_win32.h"
#include "settings/regskarn.h"
#include "tests/testsupport.h"
#include "tests/win32/serialline.h"
#include "tests/win32/winsupport.h"

namespace {

using namespace std::chrono_literals;

// A window with a multi-line edit field that has the keyboard focus, as the user's program has.
class CTypingTarget {
public:
    CTypingTarget() {
        const HINSTANCE hInstance = ::GetModuleHandleW(nullptr);
        WNDCLASSW wc{};
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = hInstance;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = L"SkarnTypingTarget";
        ::RegisterClassW(&wc);
        m_hWnd = ::CreateWindowExW(0, wc.lpszClassName, L"Typing target", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                   50, 50, 640, 200, nullptr, nullptr, hInstance, nullptr);
        m_hEdit = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                    WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, 10,
                                    10, 600, 140, m_hWnd, nullptr, hInstance, nullptr);
        ::SetForegroundWindow(m_hWnd);
        ::SetFocus(m_hEdit);
        Pump(300ms);
    }
    ~CTypingTarget() { ::DestroyWindow(m_hWnd); }

    bool HasFocus() const { return ::GetForegroundWindow() == m_hWnd && ::GetFocus() == m_hEdit; }

    std::wstring Text() const {
        std::wstring str(static_cast<size_t>(::GetWindowTextLengthW(m_hEdit)) + 1, L'\0');
        str.resize(static_cast<size_t>(::GetWindowTextW(m_hEdit, str.data(), static_cast<int>(str.size()))));
        return str;
    }

    // Empties the field, runs type on a thread of its own while this one handles the window's messages,
    // and returns what the field holds once it has the expected text or has stopped changing.
    std::wstring TypeAndRead(const std::function<void()>& type, const std::wstring& strExpected) {
        ::SetWindowTextW(m_hEdit, L"");
        bool bDone = false;
        std::thread typist([&] {
            type();
            bDone = true;
        });
        while (!bDone)
            Pump(10ms);
        typist.join();
        return WaitForText(strExpected);
    }

    // Waits until the field holds strExpected, or its text has not changed for nQuiet checks 50 ms apart.
    std::wstring WaitForText(const std::wstring& strExpected, int nQuiet = 20) {
        std::wstring strLast = Text();
        for (int nStable = 0, i = 0; i < 200 && nStable < nQuiet && strLast != strExpected; ++i) {
            Pump(50ms);
            const std::wstring strNow = Text();
            nStable = strNow == strLast ? nStable + 1 : 0;
            strLast = strNow;
        }
        return strLast;
    }

    static void Pump(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        MSG msg;
        do {
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        } while (std::chrono::steady_clock::now() < end);
    }

private:
    HWND m_hWnd = nullptr;
    HWND m_hEdit = nullptr;
};

// The keys the system holds down now, mouse buttons aside.
std::vector<int> KeysDown() {
    std::vector<int> keys;
    for (int vk = 1; vk < 255; ++vk) {
        const bool bMouse = vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON || vk == VK_XBUTTON1 ||
                            vk == VK_XBUTTON2;
        if (!bMouse && (::GetAsyncKeyState(vk) & 0x8000))
            keys.push_back(vk);
    }
    return keys;
}

// Types each character, with the pause the delivery makes.
void TypeText(CKeyboard& keyboard, const std::u32string& strText) {
    keyboard.BeginRecord(strText);
    for (char32_t c : strText) {
        keyboard.TypeCharacter(c);
        std::this_thread::sleep_for(CRecordDelivery::kKeyPause);
    }
    keyboard.EndRecord();
}

std::wstring Wide(const std::u32string& str) {
    std::wstring strOut;
    for (char32_t c : str)
        strOut += static_cast<wchar_t>(c);
    return strOut;
}

class TypingTest : public testing::Test {
protected:
    std::unique_ptr<CKeyboard> m_keyboard = CKeyboard::Open();
    CTypingTarget m_target;
};

TEST_F(TypingTest, EveryCharacterArrivesExactlyAndNoKeyIsLeftDown) {
    ASSERT_TRUE(m_keyboard);
    ASSERT_TRUE(m_target.HasFocus());
    struct Case {
        const char* pszName;
        std::u32string strText;
    };
    const Case cases[] = {
        {"letters and digits", U"The quick brown fox jumps over the lazy dog 0123456789"},
        {"ASCII punctuation", U" !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
        {"the AltGr level of de", U"@\u20ac{[]}\\~|\u00b5\u00b2\u00b3"},
        {"dead keys of de", U"^1 `a \u00b4e ^"},
        {"letters no layout here has", U"\u00df \u00e9 \u017d \u00bd \u00d0 \u0178 \u0161"},
        {"beyond Windows-1252", U"\u65e5\u672c \u0416"},
    };
    for (const Case& c : cases) {
        const std::wstring strGot =
            m_target.TypeAndRead([&] { TypeText(*m_keyboard, c.strText); }, Wide(c.strText));
        EXPECT_EQ(NarrowToUtf8(strGot), NarrowToUtf8(Wide(c.strText))) << c.pszName;
        EXPECT_EQ(KeysDown(), std::vector<int>{}) << c.pszName;
    }
}

TEST_F(TypingTest, EnterTabAndTheLineFeedAreTheirKeys) {
    ASSERT_TRUE(m_keyboard);
    const std::wstring strGot = m_target.TypeAndRead(
        [&] {
            m_keyboard->BeginRecord(U"a\tb\rc\nd");
            for (char32_t c : U"a\tb\rc\nd")
                if (c)
                    m_keyboard->TypeCharacter(c);
            m_keyboard->TypeKey(CKeyboard::kTab);
            m_keyboard->TypeKey(CKeyboard::kReturn);
            m_keyboard->EndRecord();
        },
        L"a\tb\r\nc\r\nd\t\r\n");
    EXPECT_EQ(NarrowToUtf8(strGot), "a\tb\r\nc\r\nd\t\r\n");
    EXPECT_EQ(KeysDown(), std::vector<int>{});
}

// With Caps Lock on, a letter typed as its key would change its case: it must arrive as it is.
TEST_F(TypingTest, CapsLockDoesNotTurnTheCaseOfLetters) {
    ASSERT_TRUE(m_keyboard);
    auto toggleCapsLock = [] {
        INPUT inputs[2] = {};
        for (int i = 0; i < 2; ++i) {
            inputs[i].type = INPUT_KEYBOARD;
            inputs[i].ki.wVk = VK_CAPITAL;
            inputs[i].ki.dwFlags = i ? KEYEVENTF_KEYUP : 0;
        }
        ::SendInput(2, inputs, sizeof(INPUT));
        CTypingTarget::Pump(100ms);
    };
    toggleCapsLock();
    const bool bCapsLockOn = (::GetKeyState(VK_CAPITAL) & 1) != 0;
    const std::wstring strGot =
        m_target.TypeAndRead([&] { TypeText(*m_keyboard, U"Ab1!xY \u00e4\u00c4"); }, L"Ab1!xY \u00e4\u00c4");
    toggleCapsLock();
    ASSERT_TRUE(bCapsLockOn) << "Caps Lock could not be switched on";
    EXPECT_EQ(NarrowToUtf8(strGot), "Ab1!xY äÄ");
}

// A record of Windows-1252 bytes, as the delivery types it: through the same table as the display,
// then Enter for the forward character 13; control characters inside it are left out.
TEST_F(TypingTest, ARecordOfWindows1252BytesIsTypedAsItsCharacters) {
    ASSERT_TRUE(m_keyboard);
    CReceptionSettings settings;
    settings.strForwardChar = "\r";
    CRecordDelivery delivery(settings, nullptr, m_keyboard.get(), nullptr);
    const std::wstring strGot = m_target.TypeAndRead(
        [&] {
            delivery.Deliver(
                "Stra\xdf"
                "e \x80 12,50 \x08\x1b\t\xbd \x8e"
                "ak \x81.");
        },
        L"Stra\u00dfe \u20ac 12,50 \u00bd \u017dak .\r\n");
    // 0x81 is undefined in Windows-1252: it is not typed. Backspace, Escape and Tab inside a record are
    // control characters, never typed (they would delete, cancel or move the focus).
    EXPECT_EQ(NarrowToUtf8(strGot), "Straße € 12,50 ½ Žak .\r\n");
    EXPECT_EQ(KeysDown(), std::vector<int>{});
}

// The whole way: a reader sends a record on the serial line, the engine rewrites it and types it.
TEST_F(TypingTest, ARecordFromTheSerialLineIsTypedIntoTheFocusedWindow) {
    CScopedHive hive;
    CHeadlessOwner owner;
    owner.m_Reg.SetPort(1);
    owner.m_Reg.SetToWindow(1);
    owner.m_Reg.SetToThis(0);
    CSkarnSerial serial;
    serial.Init(&owner);
    CSerialLine& line = CSerialLine::Get();
    ASSERT_TRUE(serial.Connect());
    ASSERT_TRUE(
        line.Write("V12\xe4"
                   "5\r"));
    // A new line may take a second to carry its first bytes.
    const std::wstring strGot = m_target.WaitForText(L"C012\u00e45\r\n", 200);
    serial.Disconnect();
    EXPECT_EQ(NarrowToUtf8(strGot), "C012ä5\r\n");
    EXPECT_TRUE(owner.Boxes().empty());
}

}  // namespace
