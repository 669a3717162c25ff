// The small Win32 services: message boxes, the user interface's language and opening a link.

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "platform/messagebox.h"
#include "platform/shellopen.h"
#include "platform/uilanguage.h"
#include "resources/widetext_win32.h"
#include "tests/testsupport.h"
#include "tests/win32/winsupport.h"

namespace {

using namespace std::chrono_literals;

// A message box on the screen: found by its caption, read, and closed with its OK button.
struct ShownBox {
    HWND hBox = nullptr;
    std::string strText;
    bool bWarningIcon = false;  // it shows an icon (the only one used is the warning)
};

ShownBox FindBox(const std::wstring& strCaption) {
    ShownBox box;
    WaitUntil([&] {
        box.hBox = ::FindWindowW(nullptr, strCaption.c_str());
        return box.hBox && ::IsWindowVisible(box.hBox);
    });
    if (!box.hBox)
        return box;
    wchar_t szText[512] = L"";
    ::GetDlgItemTextW(box.hBox, 0xFFFF, szText, 512);  // the box's text is its static control 0xFFFF
    box.strText = NarrowToUtf8(szText);
    // The icon is a visible static control that shows one.
    ::EnumChildWindows(
        box.hBox,
        [](HWND hChild, LPARAM lParam) -> BOOL {
            wchar_t szClass[32] = L"";
            ::GetClassNameW(hChild, szClass, 32);
            if (::lstrcmpiW(szClass, L"Static") == 0 && ::IsWindowVisible(hChild) &&
                ::SendMessageW(hChild, STM_GETICON, 0, 0) != 0)
                *reinterpret_cast<bool*>(lParam) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&box.bWarningIcon));
    return box;
}

void PressOk(HWND hBox) {
    ::PostMessageW(hBox, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

TEST(MessageBox, ShowsTextCaptionAndIconAndWaitsForOk) {
    struct Case {
        const char* pszCaption;
        MessageIcon icon;
        std::wstring strShownCaption;
    };
    const Case cases[] = {
        {"Skarn", MessageIcon::Warning, L"Skarn"},
        {"", MessageIcon::None, L"skarn_win32_tests"},  // no caption: the executable's base name
    };
    for (const Case& c : cases) {
        auto shown = std::async(std::launch::async, [&] {
            ShowMessageBox(nullptr, "Fehler beim Speichern in die Datei\nC:\\Zähler.txt\n\nUngültiger Pfad.",
                           c.pszCaption, c.icon);
        });
        const ShownBox box = FindBox(c.strShownCaption);
        ASSERT_TRUE(box.hBox) << c.pszCaption;
        EXPECT_EQ(box.strText, "Fehler beim Speichern in die Datei\nC:\\Zähler.txt\n\nUngültiger Pfad.");
        EXPECT_EQ(box.bWarningIcon, c.icon == MessageIcon::Warning) << c.pszCaption;
        EXPECT_EQ(shown.wait_for(200ms), std::future_status::timeout) << "returned before OK";
        PressOk(box.hBox);
        EXPECT_EQ(shown.wait_for(10s), std::future_status::ready);
    }
}

// A window with an edit field that has the keyboard focus, as the user's program would.
class CFocusedWindow {
public:
    CFocusedWindow() {
        m_hWnd = ::CreateWindowExW(0, L"EDIT", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 400, 100,
                                   nullptr, nullptr, nullptr, nullptr);
        ::SetForegroundWindow(m_hWnd);
        ::SetFocus(m_hWnd);
        Pump(200ms);
    }
    ~CFocusedWindow() { ::DestroyWindow(m_hWnd); }
    HWND Get() const { return m_hWnd; }
    static void Pump(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        MSG msg;
        while (std::chrono::steady_clock::now() < end) {
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }

private:
    HWND m_hWnd = nullptr;
};

TEST(MessageBox, ANoticeNeitherWaitsNorTakesTheFocus) {
    CFocusedWindow window;
    ASSERT_EQ(::GetForegroundWindow(), window.Get());
    ShowNoticeBox(nullptr, "Die Einstellungen können nicht gespeichert werden.", "Skarn Notice",
                  MessageIcon::Warning);  // returns at once: this thread goes on
    const ShownBox box = FindBox(L"Skarn Notice");
    ASSERT_TRUE(box.hBox);
    EXPECT_TRUE(::IsWindowVisible(box.hBox));
    EXPECT_EQ(box.strText, "Die Einstellungen können nicht gespeichert werden.");
    CFocusedWindow::Pump(300ms);
    EXPECT_EQ(::GetForegroundWindow(), window.Get()) << "the box took the foreground";
    EXPECT_EQ(::GetFocus(), window.Get());
    PressOk(box.hBox);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(box.hBox); }));
}

// ctest runs this with LC_ALL set to a German and an English locale, from which Wine takes the
// user's language; SKARN_EXPECTED_LANGUAGE says which.
TEST(UiLanguage, GermanForAGermanUserElseEnglish) {
    const char* pszExpected = std::getenv("SKARN_EXPECTED_LANGUAGE");
    if (!pszExpected)
        GTEST_SKIP() << "runs under a chosen locale (SKARN_EXPECTED_LANGUAGE)";
    EXPECT_EQ(CurrentUiLanguage(), std::string(pszExpected) == "de" ? Language::German : Language::English)
        << "user interface language " << std::hex << ::GetUserDefaultUILanguage();
}

// A link goes to the program registered for its scheme: here this test program, which writes down
// the link it was given. (Wine's shell finds a scheme in HKEY_CLASSES_ROOT, not in the user's classes.)
TEST(OpenLink, HandsTheLinkToTheProgramRegisteredForIt) {
    const auto dir = MakeTempDir();
    const auto outFile = dir / "opened.txt";
    wchar_t szExe[MAX_PATH] = L"";
    ::GetModuleFileNameW(nullptr, szExe, MAX_PATH);
    const std::wstring strCommand =
        L"\"" + std::wstring(szExe) + L"\" --child write-file \"" + outFile.wstring() + L"\" \"%1\"";
    ASSERT_EQ(
        ::RegSetKeyValueW(HKEY_CLASSES_ROOT, L"skarn-test", L"URL Protocol", REG_SZ, L"", sizeof(wchar_t)),
        ERROR_SUCCESS);
    ASSERT_EQ(
        ::RegSetKeyValueW(HKEY_CLASSES_ROOT, L"skarn-test\\shell\\open\\command", nullptr, REG_SZ,
                          strCommand.c_str(), static_cast<DWORD>((strCommand.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);
    EXPECT_TRUE(OpenLink("skarn-test://www.fennrake.example/kontakt?a=1&b=2"));
    const std::string strExpected = "skarn-test://www.fennrake.example/kontakt?a=1&b=2";
    WaitUntil([&] { return ReadFile(outFile) == strExpected; }, 30s);
    EXPECT_EQ(ReadFile(outFile), strExpected);
    EXPECT_FALSE(OpenLink("skarn-unknown-scheme:nothing"));
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"skarn-test");
    std::filesystem::remove_all(dir);
}

}  // namespace
