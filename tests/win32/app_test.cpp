// The real skarn.exe under Wine, started as a user starts it, with its own settings in the registry
// (HKEY_CURRENT_USER of the test prefix) and COM1 as its serial line, and driven from here with window
// messages as the user's clicks and keys would: the menus and their enabling, records on the line,
// the tray, the About box, Enter and Escape, and the close path. ctest runs it once in English and
// once, for the windows whose texts differ, in German (SKARN_EXPECTED_LANGUAGE says which).

#include "resources/winapi_win32.h"

#include <gtest/gtest.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/commport.h"
#include "resources/widetext_win32.h"
#include "tests/testsupport.h"
#include "tests/win32/serialline.h"
#include "tests/win32/winsupport.h"
#include "ui/win32/skarndlg_win32.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const wchar_t* kSettingsKey = L"Software\\Fennrake\\Skarn";

bool German() {
    const char* psz = std::getenv("SKARN_EXPECTED_LANGUAGE");
    return psz && std::string(psz) == "de";
}

// A text in the language of the run.
std::wstring Local(const wchar_t* pszEnglish, const wchar_t* pszGerman) {
    return German() ? pszGerman : pszEnglish;
}

std::wstring TextOf(HWND hWnd) {
    std::wstring str(static_cast<size_t>(::GetWindowTextLengthW(hWnd)) + 1, L'\0');
    str.resize(static_cast<size_t>(::GetWindowTextW(hWnd, str.data(), static_cast<int>(str.size()))));
    return str;
}

std::wstring ClassOf(HWND hWnd) {
    wchar_t szClass[64] = L"";
    ::GetClassNameW(hWnd, szClass, 64);
    return szClass;
}

// The top-level dialog windows of a process, with their owner.
std::vector<HWND> DialogsOf(DWORD dwProcessId) {
    struct Search {
        DWORD dwProcessId;
        std::vector<HWND> found;
    } search{dwProcessId, {}};
    ::EnumWindows(
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            auto* pSearch = reinterpret_cast<Search*>(lParam);
            DWORD dwProcess = 0;
            ::GetWindowThreadProcessId(hWnd, &dwProcess);
            if (dwProcess == pSearch->dwProcessId && ClassOf(hWnd) == L"#32770")
                pSearch->found.push_back(hWnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The settings skarn.exe starts with: COM1, records into its own window (ToThis) and the log file, no
// keystrokes into the focused window (ToWindow).
struct Settings {
    std::map<std::wstring, DWORD> numbers{{L"Port", 1},   {L"ToWindow", 0},    {L"ToThis", 1},
                                          {L"ToFile", 1}, {L"AutoConnect", 0}, {L"FileOverwrite", 1}};
    std::wstring strLogFile;
};

void WriteSettings(const Settings& settings) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSettingsKey);
    HKEY hKey = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &hKey, nullptr),
              ERROR_SUCCESS);
    for (const auto& [strName, dwValue] : settings.numbers)
        ::RegSetValueExW(hKey, strName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue),
                         sizeof dwValue);
    ::RegSetValueExW(hKey, L"ToFilename", 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(settings.strLogFile.c_str()),
                     static_cast<DWORD>((settings.strLogFile.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(hKey);
}

// skarn.exe as a user starts it, and its windows as the test sees them.
class CSkarnProcess {
public:
    // nCmdShow: how the program is asked to show its window (a shortcut's "Run" setting); folder: the
    // folder it is started in (a shortcut's "Start in"), this program's when empty.
    explicit CSkarnProcess(WORD nCmdShow = SW_SHOWNORMAL, const fs::path& folder = {}) {
        const char* pszExe = std::getenv("SKARN_EXE");
        EXPECT_TRUE(pszExe) << "SKARN_EXE names the program";
        if (!pszExe)
            return;
        std::wstring strCommand = L"\"" + WidenUtf8(pszExe) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = nCmdShow;
        m_bStarted = ::CreateProcessW(nullptr, strCommand.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      folder.empty() ? nullptr : folder.c_str(), &startup, &m_process);
    }
    ~CSkarnProcess() {
        if (!m_bStarted)
            return;
        if (::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
            if (const HWND hWnd = MainWindow())
                ::PostMessageW(hWnd, WM_CLOSE, 0, 0);
            if (::WaitForSingleObject(m_process.hProcess, 10000) == WAIT_TIMEOUT)
                ::TerminateProcess(m_process.hProcess, 99);
        }
        ::CloseHandle(m_process.hThread);
        ::CloseHandle(m_process.hProcess);
    }

    bool Started() const { return m_bStarted; }

    // The main window (the dialog with the text area), once it exists.
    HWND MainWindow() const {
        for (HWND hWnd : DialogsOf(m_process.dwProcessId)) {
            if (::GetDlgItem(hWnd, IDC_DATA))
                return hWnd;
        }
        return nullptr;
    }
    // Waits until the main window shows.
    HWND WaitForMainWindow() const {
        HWND hWnd = nullptr;
        WaitUntil([&] { return (hWnd = MainWindow()) && ::IsWindowVisible(hWnd); }, 20s);
        return hWnd;
    }
    // A visible dialog owned by owner with this caption.
    HWND WaitForDialog(HWND hOwner, const std::wstring& strCaption) const {
        HWND hFound = nullptr;
        WaitUntil([&] {
            for (HWND hWnd : DialogsOf(m_process.dwProcessId)) {
                if (::GetWindow(hWnd, GW_OWNER) == hOwner && ::IsWindowVisible(hWnd) &&
                    TextOf(hWnd) == strCaption) {
                    hFound = hWnd;
                    return true;
                }
            }
            return false;
        });
        return hFound;
    }
    // The exit code once the program has ended; -1 when it is still running after the wait.
    int WaitForExit(DWORD dwTimeout = 20000) const {
        if (::WaitForSingleObject(m_process.hProcess, dwTimeout) != WAIT_OBJECT_0)
            return -1;
        DWORD dwCode = 0;
        ::GetExitCodeProcess(m_process.hProcess, &dwCode);
        return static_cast<int>(dwCode);
    }
    bool Running() const { return ::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT; }

private:
    PROCESS_INFORMATION m_process{};
    bool m_bStarted = false;
};

// GetMenuState's flags of a command (menus cannot be read from another process: the window answers).
UINT MenuState(HWND hWnd, unsigned nID, bool bTrayMenu = false) {
    return static_cast<UINT>(
        ::SendMessageW(hWnd, ::RegisterWindowMessageW(kMenuStateMessage), nID, bTrayMenu));
}
bool Grayed(HWND hWnd, unsigned nID, bool bTrayMenu = false) {
    const UINT nState = MenuState(hWnd, nID, bTrayMenu);
    EXPECT_NE(nState, static_cast<UINT>(-1)) << "command " << nID << " is there";
    return nState & MF_GRAYED;
}

// Whether the window has its tray icon: changing nothing of an icon succeeds only when it is there.
bool HasTrayIcon(HWND hWnd) {
    NOTIFYICONDATAW tnd{};
    tnd.cbSize = sizeof tnd;
    tnd.hWnd = hWnd;
    tnd.uID = kTrayIconId;
    return ::Shell_NotifyIconW(NIM_MODIFY, &tnd);
}

// Whether COM1 is free: a port that a program holds does not open.
bool PortFree() {
    return CCommPort::Open("COM1") != nullptr;
}

// The text area's text. (GetWindowText of another process's window gives only its window name.)
std::wstring DataText(HWND hWnd) {
    const HWND hData = ::GetDlgItem(hWnd, IDC_DATA);
    std::wstring str(static_cast<size_t>(::SendMessageW(hData, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
    str.resize(static_cast<size_t>(
        ::SendMessageW(hData, WM_GETTEXT, str.size(), reinterpret_cast<LPARAM>(str.data()))));
    return str;
}

const std::wstring kCaption = L"Velkor - Fennrake";

class AppWindow : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CSerialLine::Get().Write(""));  // the line is up
        m_settings.strLogFile = WidenUtf8((m_dir / "log.txt").string());
        WriteSettings(m_settings);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Starts skarn.exe with m_settings and waits for its main window.
    HWND Start(const fs::path& folder = {}) {
        WriteSettings(m_settings);
        m_pSkarn = std::make_unique<CSkarnProcess>(SW_SHOWNORMAL, folder);
        EXPECT_TRUE(m_pSkarn->Started());
        const HWND hWnd = m_pSkarn->WaitForMainWindow();
        EXPECT_TRUE(hWnd) << "the main window shows";
        return hWnd;
    }
    std::string LogText() const { return ReadFile(m_dir / "log.txt"); }
    // The window has handled everything posted to it before: a minimize posted after it has hidden it.
    bool PostedHandled(HWND hWnd) const {
        ::PostMessageW(hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        const bool bHidden = WaitUntil([&] { return !::IsWindowVisible(hWnd); });
        ::SendMessageW(hWnd, WM_TRAYNOTIFY, kTrayIconId, WM_LBUTTONDOWN);
        return bHidden && ::IsWindowVisible(hWnd);
    }

    fs::path m_dir = MakeTempDir();
    Settings m_settings;
    std::unique_ptr<CSkarnProcess> m_pSkarn;
};

TEST_F(AppWindow, ConnectAndDisconnectFromEitherMenuSwitchTheMenusAndTheTitle) {
    const HWND hWnd = Start();
    ASSERT_TRUE(hWnd);
    struct Case {
        const char* pszName;
        unsigned nCommand;
        bool bConnected;
    };
    const Case cases[] = {
        {"at start", 0, false},
        {"main menu Connect", ID_ACTION_CONNECT, true},
        {"main menu Disconnect", ID_ACTION_DISCONNECT, false},
        {"tray menu Connect", ID_TRAY_CONNECT, true},
        {"tray menu Disconnect", ID_TRAY_DISCONNECT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        if (c.nCommand)
            ::SendMessageW(hWnd, WM_COMMAND, c.nCommand, 0);
        EXPECT_EQ(TextOf(hWnd), c.bConnected ? kCaption + L" - Connected: COM01" : kCaption);
        EXPECT_EQ(Grayed(hWnd, ID_ACTION_CONNECT), c.bConnected);
        EXPECT_EQ(Grayed(hWnd, ID_ACTION_DISCONNECT), !c.bConnected);
        EXPECT_EQ(Grayed(hWnd, ID_SETTINGS), c.bConnected);
        EXPECT_FALSE(Grayed(hWnd, ID_ACTION_CLEARWINDOW));
        EXPECT_FALSE(Grayed(hWnd, ID_ACTION_EXIT));
        EXPECT_FALSE(Grayed(hWnd, ID_INFO));
        EXPECT_EQ(Grayed(hWnd, ID_TRAY_CONNECT, true), c.bConnected);
        EXPECT_EQ(Grayed(hWnd, ID_TRAY_DISCONNECT, true), !c.bConnected);
        EXPECT_EQ(Grayed(hWnd, ID_TRAY_SETTINGS, true), c.bConnected);
        EXPECT_FALSE(Grayed(hWnd, ID_TRAY_OPEN, true));
        EXPECT_FALSE(Grayed(hWnd, ID_TRAY_EXIT, true));
        // Connected, the port is the program's alone.
        EXPECT_EQ(PortFree(), !c.bConnected);
    }
}

TEST_F(AppWindow, EachRecordIsOneLineAndClearWindowEmptiesTheArea) {
    const HWND hWnd = Start();
    ASSERT_TRUE(hWnd);
    ::SendMessageW(hWnd, WM_COMMAND, ID_ACTION_CONNECT, 0);
    ASSERT_TRUE(CSerialLine::Get().Write("first\rsec\nond\rthird\xE4\r"));
    const std::wstring strExpected = L"first\r\nsec\u2039LF\u203Aond\r\nthird\u00E4";
    EXPECT_TRUE(WaitUntil([&] { return DataText(hWnd) == strExpected; }))
        << NarrowToUtf8(DataText(hWnd)) << " / log: " << LogText();

    ::SendMessageW(hWnd, WM_COMMAND, ID_ACTION_CLEARWINDOW, 0);
    EXPECT_EQ(DataText(hWnd), L"");
    ASSERT_TRUE(CSerialLine::Get().Write("fourth\r"));
    EXPECT_TRUE(WaitUntil([&] { return DataText(hWnd) == L"fourth"; })) << NarrowToUtf8(DataText(hWnd));
}

fs::path KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR pszFolder = nullptr;
    fs::path folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &pszFolder)))
        folder = pszFolder;
    ::CoTaskMemFree(pszFolder);
    return folder;
}

// A log file name without a folder: started from a command prompt in a folder of the user's, the log
// file is there; started where the Start menu, Explorer or the sign-in start it (the program's own
// folder, a folder of Windows), it is in the user's Documents folder, where the user may write.
TEST_F(AppWindow, ALogFileWithoutAFolderIsInTheStartFolderOrElseInDocuments) {
    const fs::path documents = KnownFolder(FOLDERID_Documents);
    ASSERT_FALSE(documents.empty());
    const char* pszExe = std::getenv("SKARN_EXE");
    ASSERT_TRUE(pszExe);
    const struct {
        const char* pszStartedIn;
        fs::path folder;
        fs::path expected;
    } cases[] = {
        {"a folder of the user's", m_dir, m_dir},
        {"the program's folder", fs::path(WidenUtf8(pszExe)).parent_path(), documents},
        {"the system folder", KnownFolder(FOLDERID_System), documents},
    };
    const std::wstring strName = L"skarn-start-folder-test.txt";
    m_settings.strLogFile = strName;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszStartedIn);
        for (const auto& c2 : cases)
            fs::remove(c2.folder / strName);
        const HWND hWnd = Start(c.folder);
        ASSERT_TRUE(hWnd);
        ::SendMessageW(hWnd, WM_COMMAND, ID_ACTION_CONNECT, 0);
        ASSERT_TRUE(CSerialLine::Get().Write("where\r"));
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(c.expected / strName).find("where") == 0; }))
            << "log file in " << c.expected.string();
        ::PostMessageW(hWnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(m_pSkarn->WaitForExit(), 0);
        for (const auto& c2 : cases) {
            if (!fs::equivalent(c2.folder, c.expected)) {
                EXPECT_FALSE(fs::exists(c2.folder / strName)) << c2.folder.string();
            }
        }
        fs::remove(c.expected / strName);
    }
}

TEST_F(AppWindow, TheAreaKeepsTheNewestLinesOnly) {
    m_settings.numbers[L"ToFile"] = 0;
    const HWND hWnd = Start();
    ASSERT_TRUE(hWnd);
    ::SendMessageW(hWnd, WM_COMMAND, ID_ACTION_CONNECT, 0);
    constexpr int kMaxLines = CRecordView::kMaxLines, kRecords = kMaxLines + 25;
    std::string strChunk;
    for (int i = 0; i < kRecords; ++i) {
        strChunk += std::to_string(i) + "\r";
        if (strChunk.size() > 4000 || i == kRecords - 1) {
            ASSERT_TRUE(CSerialLine::Get().Write(strChunk));
            strChunk.clear();
        }
    }
    const HWND hData = ::GetDlgItem(hWnd, IDC_DATA);
    EXPECT_TRUE(
        WaitUntil([&] { return DataText(hWnd).ends_with(L"\r\n" + std::to_wstring(kRecords - 1)); }, 60s));
    EXPECT_EQ(::SendMessageW(hData, EM_GETLINECOUNT, 0, 0), kMaxLines);
    const std::wstring strText = DataText(hWnd);
    EXPECT_EQ(strText.substr(0, strText.find(L'\r')), L"25") << "the oldest lines went";
}

// Control characters inside a record show by their names, and a record wider than the area leaves the
// start of its line in view, with the caret after it.
TEST_F(AppWindow, ControlCharactersShowByNameAndAWideRecordShowsItsStart) {
    m_settings.numbers[L"MaxChar"] = 0;  // no upper length limit
    const HWND hWnd = Start();
    ASSERT_TRUE(hWnd);
    ::SendMessageW(hWnd, WM_COMMAND, ID_ACTION_CONNECT, 0);
    const std::string strWide(400, 'W');
    ASSERT_TRUE(CSerialLine::Get().Write("A\x1b\b\x0f\x7fZ" + strWide + "\r"));
    const std::wstring strExpected =
        L"A\u2039ESC\u203A\u2039BS\u203A\u2039SI\u203A\u2039DEL\u203AZ" + std::wstring(400, L'W');
    EXPECT_TRUE(WaitUntil([&] { return DataText(hWnd) == strExpected; })) << NarrowToUtf8(DataText(hWnd));
    const HWND hData = ::GetDlgItem(hWnd, IDC_DATA);
    DWORD dwStart = 0, dwEnd = 0;
    ::SendMessageW(hData, EM_GETSEL, reinterpret_cast<WPARAM>(&dwStart), reinterpret_cast<LPARAM>(&dwEnd));
    EXPECT_EQ(dwEnd, strExpected.size()) << "the caret after the line";
    const LRESULT nPlace = ::SendMessageW(hData, EM_POSFROMCHAR, 0, 0);
    const int x = static_cast<short>(LOWORD(nPlace));
    EXPECT_GE(x, 0) << "the line's start is scrolled out to the left";
    EXPECT_LT(x, 10);
}

TEST_F(AppWindow, MinimizedItHidesInTheTrayShowsNothingThereAndComesBackWithWhatArrived) {
    const HWND hWnd = Start();
    ASSERT_TRUE(hWnd);
    ::SendMessageW(hWnd, WM_COMMAND, ID_ACTION_CONNECT, 0);
    ASSERT_TRUE(CSerialLine::Get().Write("before\r"));
    ASSERT_TRUE(WaitUntil([&] { return DataText(hWnd) == L"before"; }));
    EXPECT_FALSE(HasTrayIcon(hWnd));

    ::SendMessageW(hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_FALSE(::IsWindowVisible(hWnd));
    EXPECT_FALSE(::IsIconic(hWnd)) << "hidden, not minimized";
    EXPECT_TRUE(HasTrayIcon(hWnd));
    // The tip and the title show the same status.
    EXPECT_EQ(TextOf(hWnd), kCaption + L" - Connected: COM01");

    // A record that arrives meanwhile is logged at once, but shown only when the window shows again.
    ASSERT_TRUE(CSerialLine::Get().Write("hidden\r"));
    ASSERT_TRUE(WaitUntil([&] { return LogText() == "before\rhidden\r"; })) << LogText();
    ::Sleep(300);
    EXPECT_EQ(DataText(hWnd), L"before");

    // Disconnect from the tray menu: the window stays in the tray.
    ::SendMessageW(hWnd, WM_COMMAND, ID_TRAY_DISCONNECT, 0);
    EXPECT_FALSE(::IsWindowVisible(hWnd));
    EXPECT_EQ(TextOf(hWnd), kCaption);

    // A left press on the icon brings it back and removes the icon.
    ::SendMessageW(hWnd, WM_TRAYNOTIFY, kTrayIconId, WM_LBUTTONDOWN);
    EXPECT_TRUE(::IsWindowVisible(hWnd));
    EXPECT_FALSE(HasTrayIcon(hWnd));
    EXPECT_TRUE(WaitUntil([&] { return DataText(hWnd) == L"before\r\nhidden"; }))
        << NarrowToUtf8(DataText(hWnd));

    // Other notifications of the icon do nothing; the tray menu's Open brings it back too.
    ::SendMessageW(hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    for (LPARAM lParam : {WM_LBUTTONUP, WM_MOUSEMOVE, WM_LBUTTONDBLCLK})
        ::SendMessageW(hWnd, WM_TRAYNOTIFY, kTrayIconId, lParam);
    ::SendMessageW(hWnd, WM_TRAYNOTIFY, 7, WM_LBUTTONDOWN);
    EXPECT_FALSE(::IsWindowVisible(hWnd));
    ::SendMessageW(hWnd, WM_COMMAND, ID_TRAY_OPEN, 0);
    EXPECT_TRUE(::IsWindowVisible(hWnd));
    EXPECT_FALSE(HasTrayIcon(hWnd));
}

TEST_F(AppWindow, TheTrayIconComesBackWhenTheNotificationAreaIsMadeAgain) {
    const HWND hWnd = Start();
    ASSERT_TRUE(hWnd);
    ::SendMessageW(hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(HasTrayIcon(hWnd));
    // Explorer ends (its icons go with it) and starts again, and says so to every top-level window.
    NOTIFYICONDATAW tnd{};
    tnd.cbSize = sizeof tnd;
    tnd.hWnd = hWnd;
    tnd.uID = kTrayIconId;
    ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &tnd));
    ASSERT_FALSE(HasTrayIcon(hWnd));
    ::SendMessageW(hWnd, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(HasTrayIcon(hWnd));
    EXPECT_FALSE(::IsWindowVisible(hWnd));

    // Shown, the window has no icon, and a new notification area adds none.
    ::SendMessageW(hWnd, WM_TRAYNOTIFY, kTrayIconId, WM_LBUTTONDOWN);
    ASSERT_FALSE(HasTrayIcon(hWnd));
    ::SendMessageW(hWnd, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_FALSE(HasTrayIcon(hWnd));
}

// Where the tray icon cannot be added (here: the test holds the window's icon id, so the shell refuses
// the window's own), the window minimizes as a window does without a tray, rather than hiding with no
// way back; so too when a new notification area will not take the icon back.
TEST_F(AppWindow, WithoutATrayIconTheWindowMinimizesInsteadOfHiding) {
    const HWND hWnd = Start();
    ASSERT_TRUE(hWnd);
    NOTIFYICONDATAW tnd{};
    tnd.cbSize = sizeof tnd;
    tnd.hWnd = hWnd;
    tnd.uID = kTrayIconId;
    ASSERT_TRUE(::Shell_NotifyIconW(NIM_ADD, &tnd));
    ::SendMessageW(hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(::IsWindowVisible(hWnd));
    EXPECT_TRUE(::IsIconic(hWnd));
    ::SendMessageW(hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(::IsWindowVisible(hWnd));
    EXPECT_FALSE(::IsIconic(hWnd));
    ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &tnd));

    // In the tray, then Explorer starts again, and the icon cannot go back.
    ::SendMessageW(hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_FALSE(::IsWindowVisible(hWnd));
    ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &tnd));
    ASSERT_TRUE(::Shell_NotifyIconW(NIM_ADD, &tnd));
    ::SendMessageW(hWnd, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(::IsWindowVisible(hWnd));
    EXPECT_TRUE(::IsIconic(hWnd));
    ::Shell_NotifyIconW(NIM_DELETE, &tnd);
}

// Whether a popup menu of the process is open.
bool MenuOpen(DWORD dwProcessId) {
    struct Search {
        DWORD dwProcessId;
        bool bFound;
    } search{dwProcessId, false};
    ::EnumWindows(
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            auto* pSearch = reinterpret_cast<Search*>(lParam);
            DWORD dwProcess = 0;
            ::GetWindowThreadProcessId(hWnd, &dwProcess);
            if (dwProcess == pSearch->dwProcessId && ClassOf(hWnd) == L"#32768" && ::IsWindowVisible(hWnd))
                pSearch->bFound = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.bFound;
}

TEST_F(AppWindow, TheTrayMenuOpensOnARightPressAndItsChoiceIsCarriedOut) {
    const HWND hWnd = Start();
    ASSERT_TRUE(hWnd);
    DWORD dwProcessId = 0;
    ::GetWindowThreadProcessId(hWnd, &dwProcessId);
    ::SendMessageW(hWnd, WM_COMMAND, ID_ACTION_CONNECT, 0);
    ::SendMessageW(hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);

    // "&Disconnect" by its mnemonic, typed into the open menu.
    ::PostMessageW(hWnd, WM_TRAYNOTIFY, kTrayIconId, WM_RBUTTONDOWN);
    ASSERT_TRUE(WaitUntil([&] { return MenuOpen(dwProcessId); }));
    ::PostMessageW(hWnd, WM_CHAR, L'd', 1);
    EXPECT_TRUE(WaitUntil([&] { return TextOf(hWnd) == kCaption; })) << NarrowToUtf8(TextOf(hWnd));
    EXPECT_TRUE(WaitUntil([&] { return !MenuOpen(dwProcessId); }));
    EXPECT_FALSE(::IsWindowVisible(hWnd)) << "it stays in the tray";
    EXPECT_TRUE(PortFree());

    // "E&xit", the last item: the program ends. ("B&eenden" shares its letter with "&Einstellungen...",
    // so the German run goes up to it from the top instead.)
    ::PostMessageW(hWnd, WM_TRAYNOTIFY, kTrayIconId, WM_RBUTTONDOWN);
    ASSERT_TRUE(WaitUntil([&] { return MenuOpen(dwProcessId); }));
    if (German()) {
        ::PostMessageW(hWnd, WM_KEYDOWN, VK_UP, 1);
        ::PostMessageW(hWnd, WM_KEYDOWN, VK_RETURN, 1);
    } else {
        ::PostMessageW(hWnd, WM_CHAR, L'x', 1);
    }
    EXPECT_EQ(m_pSkarn->WaitForExit(), 0);
}

// The visible dialogs of a process (its message boxes, sheets and its main window when shown).
std::vector<HWND> VisibleDialogsOf(DWORD dwProcessId) {
    std::vector<HWND> visible;
    for (HWND hWnd : DialogsOf(dwProcessId)) {
        if (::IsWindowVisible(hWnd))
            visible.push_back(hWnd);
    }
    return visible;
}

// While the sheet or the About box is open, the window takes no command of its menus and opens no tray
// menu (a tray click brings the open window forward instead); a close request ends that window first,
// then the program through the close path.
TEST_F(AppWindow, WhileAModalWindowIsOpenItTakesNoCommandAndExitEndsThatWindowFirst) {
    struct Case {
        const char* pszName;
        unsigned nOpen;
        std::wstring strCaption;
        bool bConnected;
        UINT nExitMessage;
        WPARAM wExitParam;
    };
    const Case cases[] = {
        {"settings sheet, tray Exit", ID_SETTINGS, L"Einstellungen", false, WM_COMMAND, ID_TRAY_EXIT},
        {"About box while connected, WM_CLOSE", ID_INFO, Local(L"About Velkor...", L"Info über Velkor..."),
         true, WM_CLOSE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const HWND hWnd = Start();
        ASSERT_TRUE(hWnd);
        DWORD dwProcessId = 0;
        ::GetWindowThreadProcessId(hWnd, &dwProcessId);
        if (c.bConnected) {
            ::SendMessageW(hWnd, WM_COMMAND, ID_ACTION_CONNECT, 0);
            ASSERT_TRUE(CSerialLine::Get().Write("last\r"));
            ASSERT_TRUE(WaitUntil([&] { return DataText(hWnd) == L"last"; }));
        }
        ::PostMessageW(hWnd, WM_COMMAND, c.nOpen, 0);
        const HWND hModal = m_pSkarn->WaitForDialog(hWnd, c.strCaption);
        ASSERT_TRUE(hModal);

        // A tray menu, a second sheet, a second About box: none opens. The minimize posted last has
        // hidden the window once everything before it is handled.
        ::PostMessageW(hWnd, WM_TRAYNOTIFY, kTrayIconId, WM_RBUTTONDOWN);
        ::PostMessageW(hWnd, WM_COMMAND, ID_TRAY_SETTINGS, 0);
        ::PostMessageW(hWnd, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        ::PostMessageW(hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindowVisible(hWnd); }));
        EXPECT_FALSE(MenuOpen(dwProcessId));
        EXPECT_EQ(VisibleDialogsOf(dwProcessId), std::vector<HWND>{hModal});

        // Connect or Disconnect of the tray menu changes nothing; a left press on the icon leaves the
        // window in the tray.
        ::SendMessageW(hWnd, WM_COMMAND, c.bConnected ? ID_TRAY_DISCONNECT : ID_TRAY_CONNECT, 0);
        EXPECT_EQ(PortFree(), !c.bConnected);
        EXPECT_EQ(TextOf(hWnd), c.bConnected ? kCaption + L" - Connected: COM01" : kCaption);
        ::SendMessageW(hWnd, WM_TRAYNOTIFY, kTrayIconId, WM_LBUTTONDOWN);
        EXPECT_FALSE(::IsWindowVisible(hWnd));
        EXPECT_TRUE(HasTrayIcon(hWnd));
        EXPECT_TRUE(::IsWindowVisible(hModal));

        // The close request: the modal window goes, then the program, with the port closed and the log
        // written.
        ::PostMessageW(hWnd, c.nExitMessage, c.wExitParam, 0);
        EXPECT_EQ(m_pSkarn->WaitForExit(), 0);
        EXPECT_TRUE(PortFree());
        EXPECT_EQ(LogText(), c.bConnected ? "last\r" : "");
        m_pSkarn.reset();
    }
}

TEST_F(AppWindow, StartedMinimizedItGoesStraightIntoTheTray) {
    m_pSkarn = std::make_unique<CSkarnProcess>(SW_SHOWMINNOACTIVE);
    ASSERT_TRUE(m_pSkarn->Started());
    HWND hWnd = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (hWnd = m_pSkarn->MainWindow()) && HasTrayIcon(hWnd); }, 20s));
    EXPECT_FALSE(::IsWindowVisible(hWnd));
    ::SendMessageW(hWnd, WM_TRAYNOTIFY, kTrayIconId, WM_LBUTTONDOWN);
    EXPECT_TRUE(::IsWindowVisible(hWnd));
    EXPECT_FALSE(::IsIconic(hWnd));
    EXPECT_FALSE(HasTrayIcon(hWnd));
}

// A second start in the session brings the first window back out of the tray and ends; the first
// goes on running.
TEST_F(AppWindow, ASecondStartBringsTheFirstWindowBackOutOfTheTrayAndEnds) {
    m_pSkarn = std::make_unique<CSkarnProcess>(SW_SHOWMINNOACTIVE);
    ASSERT_TRUE(m_pSkarn->Started());
    HWND hWnd = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (hWnd = m_pSkarn->MainWindow()) && HasTrayIcon(hWnd); }, 20s));
    ASSERT_FALSE(::IsWindowVisible(hWnd));
    CSkarnProcess second;
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.WaitForExit(), 0);
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(hWnd) && !HasTrayIcon(hWnd); }, 5s));
    EXPECT_TRUE(m_pSkarn->Running());
}

TEST_F(AppWindow, EnterAndEscapeDoNotEndIt) {
    const HWND hWnd = Start();
    ASSERT_TRUE(hWnd);
    const HWND hData = ::GetDlgItem(hWnd, IDC_DATA);
    for (WPARAM vk : {VK_RETURN, VK_ESCAPE}) {
        for (HWND hTarget : {hData, hWnd}) {
            ::PostMessageW(hTarget, WM_KEYDOWN, vk, 1);
            ::PostMessageW(hTarget, WM_CHAR, vk, 1);
            ::PostMessageW(hTarget, WM_KEYUP, vk, 0xC0000001);
        }
    }
    EXPECT_TRUE(PostedHandled(hWnd));
    ::Sleep(300);
    EXPECT_TRUE(m_pSkarn->Running());
    EXPECT_TRUE(::IsWindow(hWnd));
}

TEST_F(AppWindow, EveryExitRunsTheClosePathWithThePortClosedAndTheLogWritten) {
    struct Case {
        const char* pszName;
        UINT nMessage;
        WPARAM wParam;
        bool bInTray;
    };
    const Case cases[] = {
        {"WM_CLOSE", WM_CLOSE, 0, false},
        {"main menu Exit", WM_COMMAND, ID_ACTION_EXIT, false},
        {"close box, Alt+F4", WM_SYSCOMMAND, SC_CLOSE, false},
        {"tray menu Exit", WM_COMMAND, ID_TRAY_EXIT, true},
        {"end of the session", WM_ENDSESSION, TRUE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const HWND hWnd = Start();
        ASSERT_TRUE(hWnd);
        ::SendMessageW(hWnd, WM_COMMAND, ID_ACTION_CONNECT, 0);
        ASSERT_FALSE(PortFree());
        ASSERT_TRUE(CSerialLine::Get().Write("last\r"));
        ASSERT_TRUE(WaitUntil([&] { return DataText(hWnd) == L"last"; }));
        if (c.bInTray)
            ::SendMessageW(hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        ::PostMessageW(hWnd, c.nMessage, c.wParam, 0);
        if (c.nMessage == WM_ENDSESSION) {
            // The session's end closes everything; the program's part is done when the message returns.
            EXPECT_TRUE(WaitUntil([&] { return PortFree(); }));
            ::PostMessageW(hWnd, WM_CLOSE, 0, 0);
        }
        EXPECT_EQ(m_pSkarn->WaitForExit(), 0);
        EXPECT_TRUE(PortFree());
        EXPECT_EQ(LogText(), "last\r");
        m_pSkarn.reset();
    }
}

// The line hangs up under the running program, three times: each time the title says that the
// reader is lost and the text area says so once, Disconnect stays offered, and when the line is back
// the records arrive again without a Connect. Exit works while the reader is away.
TEST_F(AppWindow, AReaderPulledOutIsToldOnceAndReceivedAgainWhenItIsBack) {
    const HWND hWnd = Start();
    ASSERT_TRUE(hWnd);
    ::SendMessageW(hWnd, WM_COMMAND, ID_ACTION_CONNECT, 0);
    const std::wstring strLost = L"Reader lost: COM01 (waiting for it)";
    const std::wstring strNotice = L"\r\n*** " + strLost + L" ***";
    std::wstring strExpected;
    for (const wchar_t* pszRecord : {L"first", L"second", L"third"}) {
        SCOPED_TRACE(NarrowToUtf8(pszRecord));
        ASSERT_TRUE(CSerialLine::Get().Write(NarrowToUtf8(pszRecord) + "\r"));
        strExpected += (strExpected.empty() ? L"" : L"\r\n") + std::wstring(pszRecord);
        ASSERT_TRUE(WaitUntil([&] { return DataText(hWnd) == strExpected; })) << NarrowToUtf8(DataText(hWnd));
        ASSERT_TRUE(CSerialLine::Get().HangUp());
        EXPECT_TRUE(WaitUntil([&] { return TextOf(hWnd) == kCaption + L" - " + strLost; }))
            << NarrowToUtf8(TextOf(hWnd));
        strExpected += strNotice;
        EXPECT_TRUE(WaitUntil([&] { return DataText(hWnd) == strExpected; })) << NarrowToUtf8(DataText(hWnd));
        EXPECT_TRUE(Grayed(hWnd, ID_ACTION_CONNECT));
        EXPECT_FALSE(Grayed(hWnd, ID_ACTION_DISCONNECT));
        if (std::wstring(pszRecord) == L"third")
            break;           // Exit while the reader is away
        CSerialLine::Get();  // the line is back
        EXPECT_TRUE(WaitUntil([&] { return TextOf(hWnd) == kCaption + L" - Connected: COM01"; }))
            << NarrowToUtf8(TextOf(hWnd));
    }
    ::PostMessageW(hWnd, WM_COMMAND, ID_ACTION_EXIT, 0);
    EXPECT_EQ(m_pSkarn->WaitForExit(), 0);
    EXPECT_EQ(LogText(), "first\rsecond\rthird\r");
    CSerialLine::Get();
}

TEST_F(AppWindow, AutoConnectThatFailsShowsTheBoxBeforeTheWindowAndOpensDisconnected) {
    m_settings.numbers[L"AutoConnect"] = 1;
    m_settings.numbers[L"Port"] = 7;  // no such port
    WriteSettings(m_settings);
    m_pSkarn = std::make_unique<CSkarnProcess>();
    ASSERT_TRUE(m_pSkarn->Started());
    HWND hWnd = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (hWnd = m_pSkarn->MainWindow()) != nullptr; }, 20s));
    const HWND hBox = m_pSkarn->WaitForDialog(hWnd, L"Skarn");
    ASSERT_TRUE(hBox);
    const std::wstring strText = TextOf(::GetDlgItem(hBox, 0xFFFF));
    EXPECT_EQ(strText.substr(0, strText.find(L'\n')),
              Local(L"Unable to open serial port.", L"Kann serielle Schnittstelle nicht öffnen."));
    EXPECT_NE(strText.find(L"COM7"), std::wstring::npos) << NarrowToUtf8(strText);
    EXPECT_FALSE(::IsWindowVisible(hWnd)) << "the box comes before the window";
    ::SendMessageW(hBox, WM_COMMAND, IDOK, 0);
    ASSERT_EQ(m_pSkarn->WaitForMainWindow(), hWnd);
    EXPECT_EQ(TextOf(hWnd), kCaption);
    EXPECT_FALSE(Grayed(hWnd, ID_ACTION_CONNECT));
    EXPECT_TRUE(Grayed(hWnd, ID_ACTION_DISCONNECT));
}

// A locked-down kiosk: neither the machine's settings nor the user's can be written. The settings are
// read all the same, and the user is told at start, once the window is there, in a notice that neither
// waits nor takes the keyboard focus.
TEST_F(AppWindow, SettingsThatCannotBeSavedAreToldAtStartInANotice) {
    WriteSettings(m_settings);
    MakeReadOnly(HKEY_LOCAL_MACHINE, kSettingsKey);
    MakeReadOnly(HKEY_CURRENT_USER, kSettingsKey);
    m_pSkarn = std::make_unique<CSkarnProcess>();
    ASSERT_TRUE(m_pSkarn->Started());
    const HWND hWnd = m_pSkarn->WaitForMainWindow();
    ASSERT_TRUE(hWnd);
    HWND hNotice = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        return (hNotice = ::FindWindowW(nullptr, L"Skarn")) && ::IsWindowVisible(hNotice);
    })) << "no notice came up";
    const std::wstring strText = TextOf(::GetDlgItem(hNotice, 0xFFFF));
    EXPECT_EQ(strText.substr(0, strText.find(L'\n')),
              Local(L"The settings cannot be saved:", L"Die Einstellungen können nicht gespeichert werden:"))
        << NarrowToUtf8(strText);
    EXPECT_EQ(::GetWindow(hNotice, GW_OWNER), nullptr) << "the notice holds no window up";
    EXPECT_FALSE(Grayed(hWnd, ID_ACTION_CONNECT)) << "the window takes commands";
    ::PostMessageW(hNotice, WM_CLOSE, 0, 0);
}

// A log file that cannot be opened: the reception thread asks for a box, which the window shows over
// itself; after OK the program is disconnected and takes commands again.
TEST_F(AppWindow, ALogFileThatCannotBeOpenedIsToldInABoxOverTheWindowAndTheConnectionEnds) {
    m_settings.strLogFile = WidenUtf8((m_dir / "no-such-folder" / "log.txt").string());
    const HWND hWnd = Start();
    ASSERT_TRUE(hWnd);
    for (int nTry = 0; nTry < 2; ++nTry) {
        SCOPED_TRACE(nTry);
        ::PostMessageW(hWnd, WM_COMMAND, ID_ACTION_CONNECT, 0);
        const HWND hBox = m_pSkarn->WaitForDialog(hWnd, L"Skarn");
        ASSERT_TRUE(hBox);
        EXPECT_NE(TextOf(::GetDlgItem(hBox, 0xFFFF)).find(L"log.txt"), std::wstring::npos);
        EXPECT_FALSE(::IsWindowEnabled(hWnd)) << "modal over the main window";
        ::PostMessageW(hBox, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(hBox); }));
        EXPECT_TRUE(WaitUntil([&] { return PortFree() && !Grayed(hWnd, ID_ACTION_CONNECT); }));
        EXPECT_EQ(TextOf(hWnd), kCaption);
    }
}

TEST_F(AppWindow, SettingsOpensTheSheetOverTheWindow) {
    const HWND hWnd = Start();
    ASSERT_TRUE(hWnd);
    ::PostMessageW(hWnd, WM_COMMAND, ID_SETTINGS, 0);
    const HWND hSheet = m_pSkarn->WaitForDialog(hWnd, L"Einstellungen");
    ASSERT_TRUE(hSheet);
    ::PostMessageW(hSheet, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(hSheet); }));
    EXPECT_TRUE(PostedHandled(hWnd));
}

// The colours of the screen inside a window's rectangle.
std::map<COLORREF, int> ColoursIn(HWND hWnd) {
    RECT rect{};
    ::GetWindowRect(hWnd, &rect);
    std::map<COLORREF, int> colours;
    const HDC hdc = ::GetDC(nullptr);
    for (LONG y = rect.top; y < rect.bottom; ++y) {
        for (LONG x = rect.left; x < rect.right; ++x)
            ++colours[::GetPixel(hdc, x, y)];
    }
    ::ReleaseDC(nullptr, hdc);
    return colours;
}

TEST_F(AppWindow, AboutBoxFromInfoAndFromTheSystemMenuShowsItsTextsAndLinks) {
    const HWND hWnd = Start();
    ASSERT_TRUE(hWnd);
    const std::wstring strCaption = Local(L"About Velkor...", L"Info über Velkor...");
    for (UINT nMessage : {WM_COMMAND, WM_SYSCOMMAND}) {
        SCOPED_TRACE(nMessage == WM_COMMAND ? "Info..." : "system menu");
        ::PostMessageW(hWnd, nMessage, nMessage == WM_COMMAND ? ID_INFO : IDM_ABOUTBOX, 0);
        const HWND hAbout = m_pSkarn->WaitForDialog(hWnd, strCaption);
        ASSERT_TRUE(hAbout);
        std::vector<std::wstring> texts;
        for (HWND hChild = ::GetWindow(hAbout, GW_CHILD); hChild; hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
            const bool bIcon = (::GetWindowLongPtrW(hChild, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
            if (ClassOf(hChild) == L"Static" && !bIcon && !TextOf(hChild).empty())
                texts.push_back(TextOf(hChild));
        }
        const std::vector<std::wstring> expected = {
            L"Velkor Version 1.13", Local(L"Fennrake Reader Systems", L"Fennrake Lesesysteme"),
            L"https://www.fennrake.example", L"mailto:info@fennrake.example"};
        EXPECT_EQ(texts, expected);
        for (unsigned nID : {IDC_WEB, IDC_MAIL}) {
            const HWND hLink = ::GetDlgItem(hAbout, nID);
            EXPECT_TRUE(::GetWindowLongPtrW(hLink, GWL_STYLE) & SS_NOTIFY) << "a link takes the mouse";
            // Drawn in blue on the button face: the two colours of the label (underline included).
            EXPECT_TRUE(WaitUntil([&] { return ColoursIn(hLink)[RGB(0, 0, 255)] > 10; })) << "link " << nID;
        }
        // The mouse is the links' own (their clicks and cursor), the other texts' is the box's.
        struct Hit {
            HWND hControl;
            LRESULT nExpected;
        };
        const HWND hVersion = ::FindWindowExW(hAbout, nullptr, L"Static", L"Velkor Version 1.13");
        for (const Hit& hit : {Hit{::GetDlgItem(hAbout, IDC_WEB), HTCLIENT}, Hit{hVersion, HTTRANSPARENT},
                               Hit{::GetDlgItem(hAbout, IDC_MAIL), HTCLIENT}}) {
            RECT rect{};
            ::GetWindowRect(hit.hControl, &rect);
            const LPARAM lPoint = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
            EXPECT_EQ(::SendMessageW(hit.hControl, WM_NCHITTEST, 0, lPoint), hit.nExpected)
                << NarrowToUtf8(TextOf(hit.hControl));
        }
        EXPECT_TRUE(::IsWindowEnabled(hWnd) == FALSE) << "modal over the main window";
        ::PostMessageW(hAbout, WM_COMMAND, nMessage == WM_COMMAND ? IDOK : IDCANCEL, 0);
        EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(hAbout); }));
        EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(hWnd) != FALSE; }));
    }
    EXPECT_TRUE(m_pSkarn->Running());
}

}  // namespace

// What skarn.exe carries besides its code: the icons with their 16-colour images, the manifest and the
// version.
TEST(ProgramFile, CarriesItsIconsManifestAndVersion) {
    const char* pszExe = std::getenv("SKARN_EXE");
    ASSERT_TRUE(pszExe);
    const std::wstring strExe = WidenUtf8(pszExe);
    const HMODULE hModule =
        ::LoadLibraryExW(strExe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(hModule);
    auto resource = [&](LPCWSTR pszName, LPCWSTR pszType) -> std::string {
        const HRSRC hInfo = ::FindResourceW(hModule, pszName, pszType);
        if (!hInfo)
            return {};
        const auto* p = static_cast<const char*>(::LockResource(::LoadResource(hModule, hInfo)));
        return std::string(p, ::SizeofResource(hModule, hInfo));
    };
    for (unsigned nID : {IDR_MAINFRAME, IDI_TRAY, IDI_TRAY_LOST}) {
        SCOPED_TRACE(nID);
        std::string strGroup = resource(MAKEINTRESOURCEW(nID), RT_GROUP_ICON);
        ASSERT_FALSE(strGroup.empty());
        // The images Windows picks for the small and the large size are the 16-colour ones.
        for (int nSize : {16, 32}) {
            const int nImage = ::LookupIconIdFromDirectoryEx(reinterpret_cast<BYTE*>(strGroup.data()), TRUE,
                                                             nSize, nSize, LR_DEFAULTCOLOR);
            const std::string strImage = resource(MAKEINTRESOURCEW(nImage), RT_ICON);
            ASSERT_GE(strImage.size(), sizeof(BITMAPINFOHEADER));
            BITMAPINFOHEADER header{};
            std::memcpy(&header, strImage.data(), sizeof header);
            EXPECT_EQ(header.biWidth, nSize);
            EXPECT_EQ(header.biHeight, 2 * nSize);  // the colours and the mask
            EXPECT_EQ(header.biBitCount, 4);
        }
    }
    const std::string strManifest = resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
    for (const char* pszPart : {"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0",
                                "level=\"asInvoker\"", "<dpiAware", "<dpiAwareness"})
        EXPECT_NE(strManifest.find(pszPart), std::string::npos) << pszPart;
    ::FreeLibrary(hModule);

    DWORD dwHandle = 0;
    std::vector<BYTE> info(::GetFileVersionInfoSizeW(strExe.c_str(), &dwHandle));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(::GetFileVersionInfoW(strExe.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    for (const auto& [pszField, pszExpected] :
         {std::pair{L"ProductName", L"Skarn"}, std::pair{L"OriginalFilename", L"skarn.exe"},
          std::pair{L"ProductVersion", SKARN_VERSION_TEXT}}) {
        wchar_t* pszValue = nullptr;
        UINT nLength = 0;
        const std::wstring strPath = std::wstring(L"\\StringFileInfo\\040904B0\\") + pszField;
        ASSERT_TRUE(
            ::VerQueryValueW(info.data(), strPath.c_str(), reinterpret_cast<void**>(&pszValue), &nLength));
        EXPECT_EQ(std::wstring(pszValue), pszExpected);
    }
}

// Screenshots of the windows for docs/, made when SKARN_SCREENSHOT_DIR names a folder (as
// tools/winscreenshots runs it): each window as it shows on the screen, as a BMP file named
// <window>-windows-<language>.bmp.
class Screenshots : public AppWindow {
protected:
    void SetUp() override {
        const char* pszDir = std::getenv("SKARN_SCREENSHOT_DIR");
        if (!pszDir || !*pszDir)
            GTEST_SKIP() << "SKARN_SCREENSHOT_DIR names no folder: no screenshots wanted";
        m_outDir = pszDir;
        AppWindow::SetUp();
    }

    // The window's rectangle of the screen into <name>-windows-<language>.bmp.
    void Save(HWND hWnd, const std::string& strName) const {
        RECT rect{};
        ::GetWindowRect(hWnd, &rect);
        const int cx = rect.right - rect.left, cy = rect.bottom - rect.top;
        const HDC hScreen = ::GetDC(nullptr);
        const HDC hMemory = ::CreateCompatibleDC(hScreen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = cx;
        info.bmiHeader.biHeight = cy;  // bottom-up, as the file keeps it
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        void* pBits = nullptr;
        const HBITMAP hBitmap = ::CreateDIBSection(hScreen, &info, DIB_RGB_COLORS, &pBits, nullptr, 0);
        const HGDIOBJ hOld = ::SelectObject(hMemory, hBitmap);
        ::BitBlt(hMemory, 0, 0, cx, cy, hScreen, rect.left, rect.top, SRCCOPY);
        ::GdiFlush();
        const DWORD nStride = ((cx * 3 + 3) / 4) * 4, nImage = nStride * cy;
        BITMAPFILEHEADER file{};
        file.bfType = 0x4D42;  // "BM"
        file.bfOffBits = sizeof file + sizeof info.bmiHeader;
        file.bfSize = file.bfOffBits + nImage;
        std::ofstream out(m_outDir / (strName + "-windows-" + (German() ? "de" : "en") + ".bmp"),
                          std::ios::binary);
        out.write(reinterpret_cast<const char*>(&file), sizeof file);
        out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
        out.write(static_cast<const char*>(pBits), nImage);
        EXPECT_TRUE(out.good()) << strName;
        ::SelectObject(hMemory, hOld);
        ::DeleteObject(hBitmap);
        ::DeleteDC(hMemory);
        ::ReleaseDC(nullptr, hScreen);
    }

    fs::path m_outDir;
};

TEST_F(Screenshots, MainWindowWithRecordsAndAboutBox) {
    const HWND hWnd = Start();
    ASSERT_TRUE(hWnd);
    ::SendMessageW(hWnd, WM_COMMAND, ID_ACTION_CONNECT, 0);
    ASSERT_TRUE(CSerialLine::Get().Write("I0123456789ABCDEF\rV00E0040112345678\r4711-0815\r"));
    const std::wstring strShown = L"40EFCDAB8967452301\r\nC000E0040112345678\r\n4711-0815";
    ASSERT_TRUE(WaitUntil([&] { return DataText(hWnd) == strShown; })) << NarrowToUtf8(DataText(hWnd));
    ::RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    ::Sleep(500);
    Save(hWnd, "main-window");

    ::PostMessageW(hWnd, WM_COMMAND, ID_INFO, 0);
    const HWND hAbout = m_pSkarn->WaitForDialog(hWnd, Local(L"About Velkor...", L"Info über Velkor..."));
    ASSERT_TRUE(hAbout);
    ::Sleep(500);
    Save(hAbout, "about-box");
    ::PostMessageW(hAbout, WM_COMMAND, IDOK, 0);
}
