// The settings sheet "Einstellungen" on Win32, opened for real with DoModal on the test's thread and
// driven from a thread of its own with window messages, as a user's clicks and keys arrive: tabs by
// PSM_SETCURSEL, OK and Cancel by a posted PSM_PRESSBUTTON, fields by WM_SETTEXT and typed WM_CHAR,
// lists by CB_SETCURSEL, buttons by BM_CLICK. What the sheet stores is read back through the store.
// Beeps are counted by the platform's beep service, which the number fields call.

#include <gtest/gtest.h>

#include "resources/winapi_win32.h"

#include <commctrl.h>
#include <dlgs.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/beep.h"
#include "resources/resourceids.h"
#include "resources/widetext_win32.h"
#include "settings/regskarn.h"
#include "tests/rangeeditcases.h"
#include "tests/sheetcases.h"
#include "tests/testsupport.h"
#include "tests/win32/testports.h"
#include "tests/win32/winsupport.h"
#include "ui/win32/aboutdlg_win32.h"
#include "ui/win32/optionensheet_win32.h"
#include "ui/win32/rangeedit_win32.h"

namespace {

constexpr Language kLanguages[] = {Language::English, Language::German};

const char* Name(Language language) {
    return language == Language::German ? "German" : "English";
}

enum Tab { kAllgTab, kComTab, kForwardTab, kLesenTab };

std::wstring TextOf(HWND hWnd) {
    wchar_t sz[512] = L"";
    ::GetWindowTextW(hWnd, sz, 512);
    return sz;
}

HWND PageOf(HWND hSheet, int nTab) {
    return reinterpret_cast<HWND>(::SendMessageW(hSheet, PSM_INDEXTOHWND, static_cast<WPARAM>(nTab), 0));
}

HWND ItemOf(HWND hSheet, int nTab, unsigned nID) {
    return ::GetDlgItem(PageOf(hSheet, nTab), static_cast<int>(nID));
}

int CurrentTab(HWND hSheet) {
    const LRESULT hPage = ::SendMessageW(hSheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    return static_cast<int>(::SendMessageW(hSheet, PSM_HWNDTOINDEX, static_cast<WPARAM>(hPage), 0));
}

void ShowTab(HWND hSheet, int nTab) {
    ::SendMessageW(hSheet, PSM_SETCURSEL, static_cast<WPARAM>(nTab), 0);
}

void SetText(HWND hSheet, int nTab, unsigned nID, const wchar_t* psz) {
    ::SendMessageW(ItemOf(hSheet, nTab, nID), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(psz));
}

int Selected(HWND hSheet, int nTab, unsigned nID) {
    return static_cast<int>(::SendMessageW(ItemOf(hSheet, nTab, nID), CB_GETCURSEL, 0, 0));
}

void Select(HWND hSheet, int nTab, unsigned nID, int nEntry) {
    ::SendMessageW(ItemOf(hSheet, nTab, nID), CB_SETCURSEL, static_cast<WPARAM>(nEntry), 0);
}

void Click(HWND hSheet, int nTab, unsigned nID) {
    ::SendMessageW(ItemOf(hSheet, nTab, nID), BM_CLICK, 0, 0);
}

bool Checked(HWND hSheet, int nTab, unsigned nID) {
    return ::SendMessageW(ItemOf(hSheet, nTab, nID), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool Enabled(HWND hSheet, int nTab, unsigned nID) {
    return ::IsWindowEnabled(ItemOf(hSheet, nTab, nID)) != FALSE;
}

// A click on the upper half of arrows: the button goes down and up again.
void ClickUpArrow(HWND hSpin) {
    RECT rect{};
    ::GetClientRect(hSpin, &rect);
    const LPARAM lPoint = MAKELPARAM(rect.right / 2, rect.bottom / 4);
    ::SendMessageW(hSpin, WM_LBUTTONDOWN, MK_LBUTTON, lPoint);
    ::SendMessageW(hSpin, WM_LBUTTONUP, 0, lPoint);
}

// Posted, not sent: the sheet's modal loop notices that it has ended only after a posted message.
void Press(HWND hSheet, int nButton) {
    ::PostMessageW(hSheet, PSM_PRESSBUTTON, static_cast<WPARAM>(nButton), 0);
}

bool Gone(HWND hWnd) {
    return WaitUntil([&] { return !::IsWindow(hWnd); });
}

// A dialog shown over the sheet by the sheet's thread (a message box, the file chooser).
HWND WaitForDialogOver(HWND hSheet) {
    struct Search {
        HWND hSheet;
        HWND hFound = nullptr;
    } search{hSheet};
    WaitUntil([&] {
        ::EnumThreadWindows(
            ::GetWindowThreadProcessId(hSheet, nullptr),
            [](HWND hWnd, LPARAM lParam) -> BOOL {
                auto* pSearch = reinterpret_cast<Search*>(lParam);
                wchar_t szClass[16] = L"";
                ::GetClassNameW(hWnd, szClass, 16);
                if (hWnd != pSearch->hSheet && ::IsWindowVisible(hWnd) &&
                    std::wstring(szClass) == L"#32770") {
                    pSearch->hFound = hWnd;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.hFound != nullptr;
    });
    return search.hFound;
}

// Runs the sheet modally on this thread while drive works it from a thread of its own, and returns
// what DoModal returned. drive ends the sheet; if it does not (a failed check), the sheet is cancelled.
INT_PTR RunSheet(COptionenSheet& sheet, const std::function<void(HWND)>& drive) {
    std::thread driver([&] {
        HWND hSheet = nullptr;
        const bool bShown = WaitUntil([&] {
            hSheet = sheet.GetSafeHwnd();
            return hSheet && ::IsWindowVisible(hSheet);
        });
        if (!bShown) {
            ADD_FAILURE() << "the sheet did not appear";
            return;
        }
        drive(hSheet);
        if (!WaitUntil([&] { return !::IsWindow(hSheet); }, std::chrono::seconds(5))) {
            ADD_FAILURE() << "the sheet was left open";
            Press(hSheet, PSBTN_CANCEL);
        }
    });
    const INT_PTR nResult = sheet.DoModal();
    driver.join();
    return nResult;
}

INT_PTR RunSheet(Language language, const std::function<void(HWND)>& drive) {
    COptionenSheet sheet(nullptr, language);
    return RunSheet(sheet, drive);
}

uint32_t Stored(bool (CRegSkarn::*pGet)(uint32_t&)) {
    CRegSkarn reg;
    uint32_t dw = 0xDEADBEEF;
    (reg.*pGet)(dw);
    return dw;
}

std::string StoredText(bool (CRegSkarn::*pGet)(std::string&)) {
    CRegSkarn reg;
    std::string str = "unread";
    (reg.*pGet)(str);
    return str;
}

// A window with one edit field that a CRangeEdit takes over, all on the test's own thread.
class CRangeEditHost {
public:
    CRangeEditHost() {
        m_hWnd = ::CreateWindowExW(0, L"STATIC", L"Range edit", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300,
                                   100, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        m_hEdit = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL,
                                    10, 10, 120, 24, m_hWnd, reinterpret_cast<HMENU>(kId),
                                    ::GetModuleHandleW(nullptr), nullptr);
        m_edit.SubclassDlgItem(kId, m_hWnd);
    }
    ~CRangeEditHost() { ::DestroyWindow(m_hWnd); }

    CRangeEdit& Edit() { return m_edit; }
    HWND Field() const { return m_hEdit; }
    void Type(const wchar_t* psz) {
        for (; *psz; ++psz)
            ::SendMessageW(m_hEdit, WM_CHAR, *psz, 1);
    }
    void Caret(int nPos) { ::SendMessageW(m_hEdit, EM_SETSEL, static_cast<WPARAM>(nPos), nPos); }
    void SelectAll() { ::SendMessageW(m_hEdit, EM_SETSEL, 0, -1); }
    // What a paste does to the field: the selection replaced by the text, as one change.
    void Insert(const wchar_t* psz) {
        ::SendMessageW(m_hEdit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(psz));
    }
    int CaretPos() const {
        DWORD dwStart = 0, dwEnd = 0;
        ::SendMessageW(m_hEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&dwStart),
                       reinterpret_cast<LPARAM>(&dwEnd));
        return static_cast<int>(dwEnd);
    }

private:
    static constexpr int kId = 100;
    HWND m_hWnd = nullptr;
    HWND m_hEdit = nullptr;
    CRangeEdit m_edit;
};

bool PutOnClipboard(HWND hOwner, const std::wstring& str) {
    if (!::OpenClipboard(hOwner))
        return false;
    ::EmptyClipboard();
    const HGLOBAL hText = ::GlobalAlloc(GMEM_MOVEABLE, (str.size() + 1) * sizeof(wchar_t));
    std::copy_n(str.c_str(), str.size() + 1, static_cast<wchar_t*>(::GlobalLock(hText)));
    ::GlobalUnlock(hText);
    const bool bSet = ::SetClipboardData(CF_UNICODETEXT, hText) != nullptr;
    ::CloseClipboard();
    return bSet;
}

// The steps of a shared case, done with the Win32 field, its messages and the clipboard.
void DoStep(CRangeEditHost& host, const RangeEditStep& step) {
    switch (step.kind) {
        case RangeEditStep::Type:
            host.Type(WidenUtf8(step.psz).c_str());
            break;
        case RangeEditStep::Backspace:
            host.Type(L"\b");
            break;
        case RangeEditStep::SetText:
            host.Edit().SetText(step.psz);
            break;
        case RangeEditStep::Caret:
            host.Caret(step.n);
            break;
        case RangeEditStep::SelectAll:
            host.SelectAll();
            break;
        case RangeEditStep::Clear:
            ::SendMessageW(host.Field(), WM_CLEAR, 0, 0);
            break;
        case RangeEditStep::Insert:
            host.Insert(WidenUtf8(step.psz).c_str());
            break;
        case RangeEditStep::Paste:
            ASSERT_TRUE(PutOnClipboard(host.Field(), WidenUtf8(step.psz)));
            ::SendMessageW(host.Field(), WM_PASTE, 0, 0);
            break;
    }
}

TEST(RangeEdit, KeepsItsTextWithinTheRange) {
    for (const RangeEditCase& c : RangeEditCases()) {
        SCOPED_TRACE(c.pszName);
        CRangeEditHost host;
        host.Edit().SetRange(c.nMin, c.nMax);
        if (c.pszStart)
            ::SetWindowTextW(host.Field(), WidenUtf8(c.pszStart).c_str());
        const unsigned long nBeepsBefore = BeepCount();
        for (const RangeEditStep& step : c.steps)
            DoStep(host, step);
        EXPECT_EQ(TextOf(host.Field()), WidenUtf8(c.pszText));
        if (c.nCaret >= 0) {
            EXPECT_EQ(host.CaretPos(), c.nCaret);
        }
        EXPECT_EQ(BeepCount() - nBeepsBefore, c.nBeeps);
        EXPECT_EQ(host.Edit().Last(), c.nLast);
    }
}

class SheetTest : public testing::Test {
protected:
    // A value of every page, changed behind the sheet's back: OK writes the sheet's values again.
    static void ChangeBehindTheSheet() {
        CRegSkarn reg;
        reg.SetToThis(0);       // tab 0 shows 1
        reg.SetBaudRate(300);   // tab 1 shows 9600
        reg.SetForwardChar(9);  // tab 2 shows RETURN
        reg.SetMaxChar(42);     // tab 3 shows 100
    }
    static std::vector<uint32_t> TheFourValues() {
        return {Stored(&CRegSkarn::GetToThis), Stored(&CRegSkarn::GetBaudRate),
                Stored(&CRegSkarn::GetForwardChar), Stored(&CRegSkarn::GetMaxChar)};
    }

    CScopedHive m_hive;
};

TEST_F(SheetTest, OkWithoutVisitingTheOtherTabsWritesAllFourPages) {
    for (Language language : kLanguages) {
        SCOPED_TRACE(Name(language));
        CRegSkarn().SetToThis(1);
        CRegSkarn().SetBaudRate(9600);
        CRegSkarn().SetForwardChar(13);
        CRegSkarn().SetMaxChar(100);
        const INT_PTR nResult = RunSheet(language, [&](HWND hSheet) {
            EXPECT_EQ(TextOf(hSheet), L"Einstellungen");
            EXPECT_EQ(CurrentTab(hSheet), kAllgTab);
            // The tabs are the pages' template captions, in the sheet's language.
            const HWND hTabs = reinterpret_cast<HWND>(::SendMessageW(hSheet, PSM_GETTABCONTROL, 0, 0));
            const unsigned pages[] = {IDD_ALLG_PAGE, IDD_COM_PAGE, IDD_FORWARD_PAGE, IDD_LESEN_PAGE};
            ASSERT_EQ(::SendMessageW(hTabs, TCM_GETITEMCOUNT, 0, 0), 4);
            for (int i = 0; i < 4; ++i) {
                wchar_t sz[64] = L"";
                TCITEMW item{};
                item.mask = TCIF_TEXT;
                item.pszText = sz;
                item.cchTextMax = 64;
                ::SendMessageW(hTabs, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
                EXPECT_EQ(NarrowToUtf8(sz), GetDialogData(pages[i]).caption.Get(language));
                EXPECT_NE(PageOf(hSheet, i), nullptr) << "page " << i << " made while loading";
            }
            const HWND hApply = ::FindWindowExW(hSheet, nullptr, L"Button", L"&Apply");
            EXPECT_FALSE(hApply && ::IsWindowVisible(hApply));
            ChangeBehindTheSheet();
            Press(hSheet, PSBTN_OK);
        });
        EXPECT_EQ(nResult, IDOK);
        EXPECT_EQ(TheFourValues(), (std::vector<uint32_t>{1, 9600, 13, 100}));
    }
}

// Each number of the port list names the device that the system has behind it, or says that there
// is none, in the sheet's language; the stored setting is still the number.
TEST_F(SheetTest, ThePortListNamesTheDeviceBehindEachNumber) {
    ASSERT_TRUE(ListDriverPort(L"VCP0", 3));
    ASSERT_TRUE(ListDriverPort(L"Serial0", 1));
    CTestPortDevice adapter(L"USB\\VID_0403&PID_6001\\A50285BI", L"USB Serial Port (COM3)", L"FTDI");
    ASSERT_TRUE(adapter.Plug(3));
    for (Language language : kLanguages) {
        SCOPED_TRACE(Name(language));
        CRegSkarn().SetPort(3);
        std::vector<std::wstring> entries;
        std::wstring strShown;
        const INT_PTR nResult = RunSheet(language, [&](HWND hSheet) {
            const HWND hPort = ItemOf(hSheet, kComTab, IDC_PORT);
            const int nCount = static_cast<int>(::SendMessageW(hPort, CB_GETCOUNT, 0, 0));
            for (int i = 0; i < nCount; ++i) {
                wchar_t sz[256] = L"";
                ::SendMessageW(hPort, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(sz));
                entries.push_back(sz);
            }
            strShown = TextOf(hPort);
            Select(hSheet, kComTab, IDC_PORT, 0);
            Press(hSheet, PSBTN_OK);
        });
        EXPECT_EQ(nResult, IDOK);
        const std::wstring strNone = language == Language::German ? L"kein Gerät" : L"no device";
        ASSERT_EQ(entries.size(), 40u);
        EXPECT_EQ(entries[0], L"COM1 - Serial0");
        EXPECT_EQ(entries[1], L"COM2 - " + strNone);
        EXPECT_EQ(entries[2], L"COM3 - VCP0, FTDI USB Serial Port (A50285BI)");
        EXPECT_EQ(entries[39], L"COM40 - " + strNone);
        EXPECT_EQ(strShown, entries[2]) << "the stored port selected";
        EXPECT_EQ(Stored(&CRegSkarn::GetPort), 1u);
    }
}

TEST_F(SheetTest, CancelWritesNothing) {
    for (Language language : kLanguages) {
        SCOPED_TRACE(Name(language));
        const INT_PTR nResult = RunSheet(language, [&](HWND hSheet) {
            Click(hSheet, kAllgTab, IDC_TOTHIS);
            Select(hSheet, kComTab, IDC_BAUDRATE, 0);
            Select(hSheet, kForwardTab, IDC_FORWARDCHAR, 1);
            SetText(hSheet, kLesenTab, IDC_MAXCHAR, L"7");
            ChangeBehindTheSheet();
            Press(hSheet, PSBTN_CANCEL);
        });
        EXPECT_EQ(nResult, IDCANCEL);
        EXPECT_EQ(TheFourValues(), (std::vector<uint32_t>{0, 300, 9, 42}));
    }
}

// The steps of a shared case, done with the Win32 sheet's own controls and messages.
void DoStep(HWND hSheet, const SheetStep& step) {
    const int nTab = step.page;
    switch (step.kind) {
        case SheetStep::Select:
            Select(hSheet, nTab, step.nID, step.n);
            break;
        case SheetStep::Click:
            Click(hSheet, nTab, step.nID);
            break;
        case SheetStep::SetText:
            SetText(hSheet, nTab, step.nID, WidenUtf8(step.psz).c_str());
            break;
        case SheetStep::CheckRadio:
            ::SendMessageW(ItemOf(hSheet, nTab, step.nID), BM_SETCHECK, BST_CHECKED, 0);
            break;
        case SheetStep::ArrowUp:
            ShowTab(hSheet, nTab);
            ClickUpArrow(ItemOf(hSheet, nTab, step.nID));
            break;
        case SheetStep::KeyUp: {
            const HWND hField = ItemOf(hSheet, nTab, step.nID);
            ::SendMessageW(hField, WM_KEYDOWN, VK_UP, 0);
            ::SendMessageW(hField, WM_KEYUP, VK_UP, 0);
            break;
        }
    }
}

TEST_F(SheetTest, StoredValuesThatNoEntryShowsLeaveTheirListsEmpty) {
    for (Language language : kLanguages) {
        for (const SheetNoEntryCase& c : SheetNoEntryCases()) {
            SCOPED_TRACE(std::string(Name(language)) + ", " + c.pszName);
            StoreNumber(c.pszValue, c.dwStored);
            const INT_PTR nResult = RunSheet(language, [&](HWND hSheet) {
                EXPECT_EQ(Selected(hSheet, c.page, c.nList), -1);
                DoStep(hSheet, {SheetStep::SetText, c.page, c.nList, 0, "77"});
                Press(hSheet, PSBTN_OK);
            });
            EXPECT_EQ(nResult, IDOK);
            std::string strWhat;
            EXPECT_TRUE(HoldsStored({c.pszValue, c.dwAfterOk}, strWhat)) << strWhat;
        }
    }
    for (const SheetTermCharCase& c : SheetTermCharCases()) {
        CRegSkarn().SetTermChar(c.pszStored);
        RunSheet(Language::English, [&](HWND hSheet) {
            EXPECT_EQ(Selected(hSheet, kLesenTab, IDC_TERMCHAR), c.nEntry) << c.nEntry;
            Press(hSheet, PSBTN_CANCEL);
        });
    }
}

TEST_F(SheetTest, NumbersOutsideTheirFieldsOpenAsTheMinimumWithABeep) {
    for (Language language : kLanguages) {
        for (const SheetOutOfRangeCase& c : SheetOutOfRangeCases()) {
            SCOPED_TRACE(std::string(Name(language)) + ", " + c.pszName);
            CRegSkarn reg;
            reg.SetMaxChar(100);
            reg.SetRedundanz(1);
            reg.SetDoppel(0);
            StoreNumber(c.pszValue, c.dwStored);
            const unsigned long nBeeps = BeepCount();
            RunSheet(language, [&](HWND hSheet) {
                EXPECT_EQ(BeepCount() - nBeeps, 1u);
                EXPECT_EQ(TextOf(ItemOf(hSheet, kLesenTab, c.nField)), WidenUtf8(c.pszShown));
                Press(hSheet, PSBTN_CANCEL);
            });
        }
    }
}

TEST_F(SheetTest, AMinimumAboveTheMaximumRefusesOkAndTheReadPageWritesNothing) {
    for (Language language : kLanguages) {
        SCOPED_TRACE(Name(language));
        CRegSkarn().SetRedundanz(1);
        const INT_PTR nResult = RunSheet(language, [&](HWND hSheet) {
            SetText(hSheet, kLesenTab, IDC_MINCHAR, L"5");
            SetText(hSheet, kLesenTab, IDC_MAXCHAR, L"3");
            SetText(hSheet, kLesenTab, IDC_REDUNDANZ, L"4");
            ShowTab(hSheet, kComTab);  // OK pressed on the Port tab
            ChangeBehindTheSheet();
            for (int nTry = 0; nTry < 2; ++nTry) {  // refused as often as OK is pressed
                Press(hSheet, PSBTN_OK);
                const HWND hBox = WaitForDialogOver(hSheet);
                ASSERT_NE(hBox, nullptr);
                EXPECT_EQ(TextOf(hBox), L"Einstellungen");
                EXPECT_EQ(NarrowToUtf8(TextOf(::GetDlgItem(hBox, 0xFFFF))),
                          "Die \"Minimale Anzahl zu lesender Zeichen\" muß kleiner oder gleich\n"
                          "der \"Maximalen Anzahl zu lesender Zeichen\" sein.");
                ::SendMessageW(hBox, WM_COMMAND, IDOK, 0);
                ASSERT_TRUE(Gone(hBox));
                EXPECT_TRUE(::IsWindowVisible(hSheet));
                EXPECT_EQ(CurrentTab(hSheet), kComTab);
                // Tabs 0 to 2 are written, nothing of tab 3.
                EXPECT_EQ(TheFourValues(), (std::vector<uint32_t>{1, 9600, 13, 42}));
                EXPECT_EQ(Stored(&CRegSkarn::GetRedundanz), 1u);
            }
            Press(hSheet, PSBTN_CANCEL);
        });
        EXPECT_EQ(nResult, IDCANCEL);
        EXPECT_EQ(TheFourValues(), (std::vector<uint32_t>{1, 9600, 13, 42}));  // Cancel keeps them
    }
    // A maximum of 0 is no maximum; equal counts and empty fields pass.
    const std::pair<const wchar_t*, const wchar_t*> accepted[] = {{L"5", L"0"}, {L"5", L"5"}, {L"", L""}};
    for (const auto& [pszMin, pszMax] : accepted) {
        const INT_PTR nResult =
            RunSheet(Language::English, [&, pszMin = pszMin, pszMax = pszMax](HWND hSheet) {
                SetText(hSheet, kLesenTab, IDC_MINCHAR, pszMin);
                SetText(hSheet, kLesenTab, IDC_MAXCHAR, pszMax);
                Press(hSheet, PSBTN_OK);
            });
        EXPECT_EQ(nResult, IDOK) << NarrowToUtf8(pszMin) << "/" << NarrowToUtf8(pszMax);
        EXPECT_EQ(Stored(&CRegSkarn::GetMinChar), static_cast<uint32_t>(_wtoi(pszMin)));
        EXPECT_EQ(Stored(&CRegSkarn::GetMaxChar), static_cast<uint32_t>(_wtoi(pszMax)));
    }
}

// Where the settings cannot be written, OK tells so in a box (which key, and what the system said), and
// the sheet stays open: as often as OK is pressed. Cancel then ends it.
TEST_F(SheetTest, SettingsThatCannotBeSavedAreToldAndTheSheetStaysOpen) {
    const std::wstring strKey = L"Software\\Fennrake\\Skarn";
    MakeReadOnly(HKEY_LOCAL_MACHINE, strKey);
    MakeReadOnly(HKEY_CURRENT_USER, strKey);
    // The system's own words for it.
    wchar_t szDenied[256] = L"";
    ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED,
                     0, szDenied, 256, nullptr);
    std::wstring strDenied = szDenied;
    strDenied.erase(strDenied.find_last_not_of(L"\r\n ") + 1);
    ASSERT_FALSE(strDenied.empty());
    const INT_PTR nResult = RunSheet(Language::English, [&](HWND hSheet) {
        ShowTab(hSheet, kComTab);
        for (int nTry = 0; nTry < 2; ++nTry) {
            SCOPED_TRACE(nTry);
            Press(hSheet, PSBTN_OK);
            const HWND hBox = WaitForDialogOver(hSheet);
            ASSERT_NE(hBox, nullptr);
            EXPECT_EQ(TextOf(hBox), L"Skarn");
            const std::wstring strText = TextOf(::GetDlgItem(hBox, 0xFFFF));
            EXPECT_NE(strText.find(L"HKEY_CURRENT_USER\\Software\\Fennrake\\Skarn: " + strDenied),
                      std::wstring::npos)
                << NarrowToUtf8(strText);
            ::SendMessageW(hBox, WM_COMMAND, IDOK, 0);
            ASSERT_TRUE(Gone(hBox));
            EXPECT_TRUE(::IsWindowVisible(hSheet));
            EXPECT_EQ(CurrentTab(hSheet), kComTab);
        }
        Press(hSheet, PSBTN_CANCEL);
    });
    EXPECT_EQ(nResult, IDCANCEL);
}

TEST_F(SheetTest, EnablingRulesOfTheFileControlsAndOfDropEqualData) {
    for (Language language : kLanguages) {
        SCOPED_TRACE(Name(language));
        CRegSkarn reg;
        reg.SetToFile(0);
        reg.SetFileOverwrite(1);
        reg.SetFilterDoppelte(0);
        reg.SetRedundanz(1);
        reg.SetDoppel(0);
        const INT_PTR nResult = RunSheet(language, [&](HWND hSheet) {
            auto fileControls = [&] {
                return std::vector<bool>{
                    Enabled(hSheet, kAllgTab, IDC_BROWSE), Enabled(hSheet, kAllgTab, IDC_OVERWRITE),
                    Enabled(hSheet, kAllgTab, IDC_APPEND), Enabled(hSheet, kAllgTab, IDC_FILENAME)};
            };
            EXPECT_EQ(fileControls(), (std::vector<bool>{false, false, false, false}));  // ToFile 0
            EXPECT_TRUE(Checked(hSheet, kAllgTab, IDC_OVERWRITE));
            EXPECT_FALSE(Checked(hSheet, kAllgTab, IDC_APPEND));
            Click(hSheet, kAllgTab, IDC_TOFILE);
            EXPECT_EQ(fileControls(), (std::vector<bool>{true, true, true, false}));
            Click(hSheet, kAllgTab, IDC_TOFILE);
            EXPECT_EQ(fileControls(), (std::vector<bool>{false, false, false, false}));

            // Redundancy "1" disables the hidden radio buttons, anything else enables them.
            EXPECT_FALSE(Enabled(hSheet, kLesenTab, IDC_GENAU));
            EXPECT_FALSE(::IsWindowVisible(ItemOf(hSheet, kLesenTab, IDC_GENAU)));
            SetText(hSheet, kLesenTab, IDC_REDUNDANZ, L"2");
            EXPECT_TRUE(Enabled(hSheet, kLesenTab, IDC_GENAU));
            Click(hSheet, kLesenTab, IDC_FILTERDOPPELTE);
            EXPECT_FALSE(Enabled(hSheet, kLesenTab, IDC_REDUNDANZ));
            EXPECT_FALSE(Enabled(hSheet, kLesenTab, IDC_DOPPEL));
            EXPECT_FALSE(Enabled(hSheet, kLesenTab, IDC_GENAU));
            EXPECT_FALSE(Enabled(hSheet, kLesenTab, IDC_MINDESTENS));
            ShowTab(hSheet, kLesenTab);
            ClickUpArrow(
                ItemOf(hSheet, kLesenTab, IDC_SPIN_DOPPEL));  // the arrows work on the disabled field
            EXPECT_EQ(TextOf(ItemOf(hSheet, kLesenTab, IDC_DOPPEL)), L"1");
            SetText(hSheet, kLesenTab, IDC_REDUNDANZ, L"1");  // the redundancy rule ignores the check box
            EXPECT_FALSE(Enabled(hSheet, kLesenTab, IDC_GENAU));
            SetText(hSheet, kLesenTab, IDC_REDUNDANZ, L"3");
            EXPECT_TRUE(Enabled(hSheet, kLesenTab, IDC_GENAU));
            Click(hSheet, kLesenTab, IDC_FILTERDOPPELTE);
            EXPECT_TRUE(Enabled(hSheet, kLesenTab, IDC_REDUNDANZ));
            EXPECT_TRUE(Enabled(hSheet, kLesenTab, IDC_DOPPEL));
            Click(hSheet, kLesenTab, IDC_FILTERDOPPELTE);  // OK stores the disabled fields' values too
            Press(hSheet, PSBTN_OK);
        });
        EXPECT_EQ(nResult, IDOK);
        EXPECT_EQ(Stored(&CRegSkarn::GetRedundanz), 3u);
        EXPECT_EQ(Stored(&CRegSkarn::GetDoppel), 1u);
        EXPECT_EQ(Stored(&CRegSkarn::GetFileOverwrite), 1u);
        EXPECT_EQ(Stored(&CRegSkarn::GetFilterDoppelte), 1u);
    }
}

TEST_F(SheetTest, EntriesAreStoredInTheirEncodings) {
    for (Language language : kLanguages) {
        for (const SheetStoreCase& c : SheetStoreCases()) {
            SCOPED_TRACE(std::string(Name(language)) + ", " + c.pszName);
            SetSheetBaseline();
            const INT_PTR nResult = RunSheet(language, [&](HWND hSheet) {
                for (const SheetStep& step : c.steps)
                    DoStep(hSheet, step);
                Press(hSheet, PSBTN_OK);
            });
            EXPECT_EQ(nResult, IDOK);
            std::string strWhat;
            for (const StoredValue& value : c.stored)
                EXPECT_TRUE(HoldsStored(value, strWhat)) << strWhat;
        }
    }
}

}  // namespace

namespace {

// The file chooser's file-name field: the visible edit field in it (the file-name box's own).
HWND FileNameField(HWND hChooser) {
    struct Search {
        HWND hFound = nullptr;
    } search;
    ::EnumChildWindows(
        hChooser,
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            wchar_t szClass[16] = L"";
            ::GetClassNameW(hWnd, szClass, 16);
            if (std::wstring(szClass) == L"Edit" && ::IsWindowVisible(hWnd)) {
                reinterpret_cast<Search*>(lParam)->hFound = hWnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.hFound;
}

std::vector<std::wstring> ListEntries(HWND hList) {
    std::vector<std::wstring> entries;
    const int nCount = static_cast<int>(::SendMessageW(hList, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < nCount; ++i) {
        wchar_t sz[128] = L"";
        ::SendMessageW(hList, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(sz));
        entries.emplace_back(sz);
    }
    return entries;
}

// "..." opens the chooser over the sheet; what it showed, and it is confirmed with the typed name (if
// any) under the chosen filter (-1: the one it opened with).
struct ChooserSeen {
    std::wstring strName;  // in its file-name field when it opened
    std::vector<std::wstring> filters;
    int nFilter = -1;  // the filter it opened with
};

ChooserSeen ChooseFile(HWND hSheet, const std::wstring& strTyped, int nFilter) {
    ChooserSeen seen;
    ::PostMessageW(ItemOf(hSheet, kAllgTab, IDC_BROWSE), BM_CLICK, 0,
                   0);  // the chooser's loop runs in the sheet
    const HWND hChooser = WaitForDialogOver(hSheet);
    if (!hChooser) {
        ADD_FAILURE() << "no file chooser";
        return seen;
    }
    const HWND hFilters = ::GetDlgItem(hChooser, cmb1);
    const HWND hName = FileNameField(hChooser);
    WaitUntil([&] { return hName && !TextOf(hName).empty(); }, std::chrono::seconds(2));
    seen.strName = TextOf(hName);
    seen.filters = ListEntries(hFilters);
    seen.nFilter = static_cast<int>(::SendMessageW(hFilters, CB_GETCURSEL, 0, 0));
    if (!strTyped.empty())
        ::SendMessageW(hName, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(strTyped.c_str()));
    if (nFilter >= 0) {
        ::SendMessageW(hFilters, CB_SETCURSEL, static_cast<WPARAM>(nFilter), 0);
        // What a choice in the open list sends.
        for (WORD nCode : {CBN_SELCHANGE, CBN_SELENDOK})
            ::SendMessageW(hChooser, WM_COMMAND, MAKEWPARAM(cmb1, nCode), reinterpret_cast<LPARAM>(hFilters));
    }
    ::PostMessageW(hChooser, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Gone(hChooser));
    return seen;
}

TEST_F(SheetTest, AFileChosenWithBrowseIsStoredAsMeantAndStaysAfterCancel) {
    const std::filesystem::path dir = m_hive.Dir() / "logs";
    std::filesystem::create_directories(dir);
    for (const char* pszFile : {"noext", "scan.txt"})
        WriteFile(dir / pszFile, "x");
    const std::wstring strFolder = dir.wstring() + L"\\";
    const std::vector<std::wstring> filters = {L"Textdateien (*.txt)", L"Alle Dateien (*)"};
    struct Case {
        const char* pszName;
        const wchar_t* pszStored;  // in the folder
        const wchar_t* pszTyped;   // with the folder; empty: nothing typed
        int nFilter;               // chosen after typing; -1: the one the chooser opened with
        int nOpenedWith;
        const wchar_t* pszResult;
    };
    const Case cases[] = {
        {"no dot, text filter", L"scan.txt", L"a", -1, 0, L"a.txt"},
        {"no dot, all files", L"scan.txt", L"a", 1, 0, L"a"},
        {"another extension, text filter", L"scan.txt", L"b.log", 0, 0, L"b.log"},
        {"stored without a dot, kept", L"noext", L"", -1, 1, L"noext"},
    };
    for (Language language : kLanguages) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(language)) + ", " + c.pszName);
            CRegSkarn().SetToFilename(NarrowToUtf8(strFolder + c.pszStored));
            CRegSkarn().SetToFile(0);
            const std::string strResult = NarrowToUtf8(strFolder + c.pszResult);
            const INT_PTR nResult = RunSheet(language, [&](HWND hSheet) {
                Click(hSheet, kAllgTab, IDC_TOFILE);
                const ChooserSeen seen =
                    ChooseFile(hSheet, *c.pszTyped ? strFolder + c.pszTyped : std::wstring(), c.nFilter);
                // The chooser starts from the stored name, under the filter that lists it.
                EXPECT_NE(seen.strName.find(c.pszStored), std::wstring::npos) << NarrowToUtf8(seen.strName);
                EXPECT_EQ(seen.filters, filters);
                EXPECT_EQ(seen.nFilter, c.nOpenedWith);
                EXPECT_EQ(NarrowToUtf8(TextOf(ItemOf(hSheet, kAllgTab, IDC_FILENAME))), strResult);
                EXPECT_EQ(StoredText(&CRegSkarn::GetToFilename), strResult);  // stored at once
                Press(hSheet, PSBTN_CANCEL);
            });
            EXPECT_EQ(nResult, IDCANCEL);
            EXPECT_EQ(StoredText(&CRegSkarn::GetToFilename), strResult);  // and kept after Cancel
            EXPECT_EQ(Stored(&CRegSkarn::GetToFile), 0u);
        }
    }
}

}  // namespace

namespace {

// The Tab key follows the template order, which is not always the order on the screen; disabled
// controls, hidden ones and arrows are no stops. Of a radio group only the checked button is one, as
// Windows makes it when it checks an automatic radio button.
TEST_F(SheetTest, TheTabKeyMovesThroughThePagesInTemplateOrder) {
    struct Case {
        int nTab;
        std::vector<int> order;
    };
    const Case cases[] = {
        {kComTab,
         {IDC_PORT, IDC_BAUDRATE, IDC_PARITY, IDC_DATENBITS, IDC_STOPBITS, IDC_DTRDSR, IDC_RTSCTS,
          IDC_XONXOFF, IDC_AUTOCONNECT}},
        {kLesenTab, {IDC_TERMCHAR, IDC_MINCHAR, IDC_MAXCHAR, IDC_REDUNDANZ, IDC_DOPPEL, IDC_FILTERDOPPELTE}},
        {kAllgTab, {IDC_TOFILE, IDC_BROWSE, IDC_TOWINDOW, IDC_TOTHIS, IDC_APPEND}},  // the field: no stop
        {kForwardTab, {IDC_FORWARDCHAR}},
    };
    CRegSkarn reg;
    reg.SetToFile(1);  // so that "..." is enabled and takes part
    reg.SetFileOverwrite(0);
    reg.SetRedGenau(0);  // checked, but hidden
    for (Language language : kLanguages) {
        SCOPED_TRACE(Name(language));
        RunSheet(language, [&](HWND hSheet) {
            for (const Case& c : cases) {
                const HWND hPage = PageOf(hSheet, c.nTab);
                ShowTab(hSheet, c.nTab);
                const HWND hStart = ::GetDlgItem(hPage, c.order.front());
                std::vector<int> order;
                HWND hControl = hStart;
                do {
                    order.push_back(::GetDlgCtrlID(hControl));
                    hControl = ::GetNextDlgTabItem(hPage, hControl, FALSE);
                } while (hControl && hControl != hStart && order.size() < 30);
                EXPECT_EQ(order, c.order) << "tab " << c.nTab;
            }
            Press(hSheet, PSBTN_CANCEL);
        });
    }
}

}  // namespace

namespace {

// How a text control shows its text, measured in the control's own font: the width the text needs
// against the width it has. A static text needs its text's width (one that is too narrow breaks the
// line at a word, and what follows falls out of the one line there is room for); a check box or radio
// button needs its box (12 pixels and 1 at 96 dots per inch), then half a digit's gap, then its text.
struct ShownText {
    std::wstring strText;
    RECT rect;         // the control, in its dialog's client coordinates
    int nNeeded = -1;  // -1: a control that shows no text
    int nHeightNeeded = 0;
};

ShownText ShownTextOf(HWND hDlg, HWND hControl) {
    ShownText shown{TextOf(hControl), {}};
    ::GetWindowRect(hControl, &shown.rect);
    ::MapWindowPoints(HWND_DESKTOP, hDlg, reinterpret_cast<POINT*>(&shown.rect), 2);
    wchar_t szClass[16] = L"";
    ::GetClassNameW(hControl, szClass, 16);
    const LONG_PTR nStyle = ::GetWindowLongPtrW(hControl, GWL_STYLE);
    const LONG_PTR nButtonType = nStyle & BS_TYPEMASK;
    const bool bButton = ::lstrcmpiW(szClass, L"Button") == 0 &&
                         (nButtonType == BS_AUTOCHECKBOX || nButtonType == BS_CHECKBOX ||
                          nButtonType == BS_AUTORADIOBUTTON || nButtonType == BS_RADIOBUTTON);
    const LONG_PTR nStaticType = nStyle & SS_TYPEMASK;
    const bool bStatic = ::lstrcmpiW(szClass, L"Static") == 0 &&
                         (nStaticType == SS_LEFT || nStaticType == SS_RIGHT || nStaticType == SS_CENTER);
    if ((!bButton && !bStatic) || shown.strText.empty())
        return shown;
    std::wstring strDrawn;  // without the "&" of a mnemonic
    for (size_t i = 0; i < shown.strText.size(); ++i) {
        if (shown.strText[i] == L'&' && (bButton || !(nStyle & SS_NOPREFIX)) && i + 1 < shown.strText.size())
            ++i;
        strDrawn += shown.strText[i];
    }
    const HDC hdc = ::GetDC(hControl);
    const HGDIOBJ hOld =
        ::SelectObject(hdc, reinterpret_cast<HFONT>(::SendMessageW(hControl, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32W(hdc, strDrawn.c_str(), static_cast<int>(strDrawn.size()), &size);
    shown.nNeeded = size.cx;
    shown.nHeightNeeded = size.cy;
    if (bButton) {
        SIZE digit{};
        ::GetTextExtentPoint32W(hdc, L"0", 1, &digit);
        shown.nNeeded += 12 * ::GetDeviceCaps(hdc, LOGPIXELSX) / 96 + 1 + digit.cx / 2;
    }
    ::SelectObject(hdc, hOld);
    ::ReleaseDC(hControl, hdc);
    return shown;
}

// Every text of the dialog is shown whole: no text control narrower than its text or lower than a
// line of it, past the dialog's edge, or with its text under another control.
void ExpectEveryTextWhole(HWND hDlg, const std::string& strWhere) {
    RECT client{};
    ::GetClientRect(hDlg, &client);
    std::vector<HWND> controls;
    for (HWND hChild = ::GetWindow(hDlg, GW_CHILD); hChild; hChild = ::GetWindow(hChild, GW_HWNDNEXT))
        controls.push_back(hChild);
    int nTexts = 0;
    for (HWND hControl : controls) {
        const ShownText shown = ShownTextOf(hDlg, hControl);
        if (shown.nNeeded < 0)
            continue;
        ++nTexts;
        SCOPED_TRACE(strWhere + ": \"" + NarrowToUtf8(shown.strText) + "\"");
        EXPECT_LE(shown.nNeeded, shown.rect.right - shown.rect.left);
        EXPECT_LE(shown.nHeightNeeded, shown.rect.bottom - shown.rect.top);
        EXPECT_TRUE(shown.rect.left >= 0 && shown.rect.top >= 0 && shown.rect.right <= client.right &&
                    shown.rect.bottom <= client.bottom)
            << "runs past the dialog's edge";
        if (!::IsWindowVisible(hControl))
            continue;
        // Where the text is drawn (a right-aligned one at the control's right edge).
        RECT text = shown.rect;
        if ((::GetWindowLongPtrW(hControl, GWL_STYLE) & SS_TYPEMASK) == SS_RIGHT && !TextOf(hControl).empty())
            text.left = text.right - shown.nNeeded;
        else
            text.right = text.left + shown.nNeeded;
        for (HWND hOther : controls) {
            wchar_t szClass[16] = L"";
            ::GetClassNameW(hOther, szClass, 16);
            const bool bGroupBox = ::lstrcmpiW(szClass, L"Button") == 0 &&
                                   (::GetWindowLongPtrW(hOther, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
            if (hOther == hControl || bGroupBox || !::IsWindowVisible(hOther))
                continue;
            RECT other{}, overlap{};
            ::GetWindowRect(hOther, &other);
            ::MapWindowPoints(HWND_DESKTOP, hDlg, reinterpret_cast<POINT*>(&other), 2);
            EXPECT_FALSE(::IntersectRect(&overlap, &text, &other))
                << "under the control " << ::GetDlgCtrlID(hOther) << " at " << other.left << "," << other.top;
        }
    }
    EXPECT_GT(nTexts, 0) << strWhere << ": no text found";
}

// The dots per inch the test runs at: those the environment asks for (with-dpi.sh), checked against
// what the system gives the program, so that a larger text size is really in force.
int TextDpi() {
    const HDC hdc = ::GetDC(nullptr);
    const int nDpi = ::GetDeviceCaps(hdc, LOGPIXELSY);
    ::ReleaseDC(nullptr, hdc);
    return nDpi;
}

// The About box, shown modally on this thread while check looks at it from a thread of its own.
void WithAboutBox(Language language, const std::function<void(HWND)>& check) {
    const DWORD dwThread = ::GetCurrentThreadId();
    std::thread driver([&] {
        HWND hBox = nullptr;
        WaitUntil([&] {
            ::EnumThreadWindows(
                dwThread,
                [](HWND hWnd, LPARAM lParam) -> BOOL {
                    if (!::IsWindowVisible(hWnd))
                        return TRUE;
                    *reinterpret_cast<HWND*>(lParam) = hWnd;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&hBox));
            return hBox != nullptr;
        });
        if (!hBox) {
            ADD_FAILURE() << "the About box did not appear";
            return;
        }
        check(hBox);
        ::PostMessageW(hBox, WM_COMMAND, IDOK, 0);
    });
    CAboutDlg(nullptr, language).DoModal();
    driver.join();
}

// Every text of the settings sheet's pages and of the About box is shown whole, in both languages, at
// the text size of the system (run at 100 % and at 200 % by with-dpi.sh).
TEST(DialogTexts, EveryTextIsShownWhole) {
    CScopedHive hive;
    const int nDpi = TextDpi();
    if (const char* pszDpi = std::getenv("SKARN_EXPECTED_DPI")) {
        ASSERT_EQ(nDpi, std::atoi(pszDpi)) << "the text size asked for is not in force";
    }
    SCOPED_TRACE("at " + std::to_string(nDpi) + " dots per inch");
    for (Language language : kLanguages) {
        SCOPED_TRACE(Name(language));
        RunSheet(language, [&](HWND hSheet) {
            for (int nTab : {kAllgTab, kComTab, kForwardTab, kLesenTab}) {
                ShowTab(hSheet, nTab);
                ExpectEveryTextWhole(PageOf(hSheet, nTab), "tab " + std::to_string(nTab));
            }
            Press(hSheet, PSBTN_CANCEL);
        });
        WithAboutBox(language, [](HWND hBox) { ExpectEveryTextWhole(hBox, "About box"); });
    }
}

}  // namespace
