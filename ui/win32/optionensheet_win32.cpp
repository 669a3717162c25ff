#include "ui/win32/optionensheet_win32.h"

#include <commctrl.h>

#include <string>

#include "ui/settingsnotice.h"
#include "resources/widetext_win32.h"
#include "resources/resourceids.h"
#include "settings/regskarn.h"
#include "ui/sheetentries.h"

namespace {

// The sheet whose window PropertySheetW is making on this thread: its callback has no other way to it.
thread_local COptionenSheet* t_pStarting = nullptr;

std::wstring Decimal(uint32_t dwValue) {
    return std::to_wstring(dwValue);
}

// Selects the entry whose text equals the given one; no such entry leaves none selected.
void SelectExact(HWND hList, const std::wstring& str) {
    const LRESULT nEntry = ::SendMessageW(hList, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(str.c_str()));
    ::SendMessageW(hList, CB_SETCURSEL, static_cast<WPARAM>(nEntry), 0);
}

// Selects the first entry that starts with the text, in any case.
void SelectPrefix(HWND hList, const wchar_t* psz) {
    const LRESULT nEntry =
        ::SendMessageW(hList, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(psz));
    ::SendMessageW(hList, CB_SETCURSEL, static_cast<WPARAM>(nEntry), 0);
}

}  // namespace

COptionenSheet::COptionenSheet(HWND hParent, Language language)
    : m_AllgPage(language),
      m_ComPage(language),
      m_ForwardPage(language),
      m_LesenPage(language),
      m_hParent(hParent) {
    m_LesenPage.SetAfterApply([this] { return ShowSaveTrouble(); });  // the last page in tab order
}

bool COptionenSheet::ShowSaveTrouble() {
    const bool bFailed = ShowSettingsNotices(m_hWnd.load(), m_troubleBefore);
    m_troubleBefore = CRegistryHive::Machine()->Trouble();
    return !bFailed;
}

INT_PTR COptionenSheet::DoModal() {
    const INITCOMMONCONTROLSEX controls{sizeof controls,
                                        ICC_UPDOWN_CLASS | ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    PROPSHEETPAGEW pages[] = {m_AllgPage.GetPSP(), m_ComPage.GetPSP(), m_ForwardPage.GetPSP(),
                              m_LesenPage.GetPSP()};
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_NOCONTEXTHELP | PSH_USECALLBACK;
    header.hwndParent = m_hParent;
    header.hInstance = ::GetModuleHandleW(nullptr);
    const std::wstring strTitle = WidenUtf8(kSheetTitle);
    header.pszCaption = strTitle.c_str();
    header.nPages = static_cast<UINT>(std::size(pages));
    header.nStartPage = 0;
    header.ppsp = pages;
    header.pfnCallback = SheetCallback;
    t_pStarting = this;
    const INT_PTR nResult = ::PropertySheetW(&header);
    t_pStarting = nullptr;
    m_hWnd = nullptr;
    return nResult > 0 ? IDOK : IDCANCEL;
}

int CALLBACK COptionenSheet::SheetCallback(HWND hWnd, UINT nMsg, LPARAM /*lParam*/) {
    if (nMsg == PSCB_INITIALIZED && t_pStarting) {
        COptionenSheet* pSheet = t_pStarting;
        t_pStarting = nullptr;
        pSheet->m_hWnd = hWnd;
        pSheet->OnInitDialog();
    }
    return 0;
}

void COptionenSheet::SetActivePage(const CPropertyPage& page) {
    const CPropertyPage* pages[] = {&m_AllgPage, &m_ComPage, &m_ForwardPage, &m_LesenPage};
    for (int i = 0; i < 4; ++i) {
        if (pages[i] == &page)
            ::SendMessageW(m_hWnd, PSM_SETCURSEL, static_cast<WPARAM>(i), 0);
    }
}

// Loads the store into the pages, in this order, every range before its field's text, so that a
// stored number outside its field's range is replaced (with a beep) while it is loaded. Showing a page
// creates it, so all four take part in OK whichever tabs the user opens.
void COptionenSheet::OnInitDialog() {
    CRegSkarn reg;
    uint32_t dw = 0;
    std::string str;

    SetActivePage(m_ComPage);
    reg.GetPort(dw);
    m_ComPage.SetCurSel(IDC_PORT, PortEntry(dw));
    reg.GetBaudRate(dw);
    SelectExact(m_ComPage.GetDlgItem(IDC_BAUDRATE), Decimal(dw));
    reg.GetDatenBits(dw);
    SelectExact(m_ComPage.GetDlgItem(IDC_DATENBITS), Decimal(dw));
    reg.GetParity(dw);
    if (const int nParity = ParityEntry(dw); nParity >= 0)
        m_ComPage.SetCurSel(IDC_PARITY, nParity);
    reg.GetStopBits(dw);
    if (const int nStopBits = StopBitsEntry(dw); nStopBits >= 0)
        m_ComPage.SetCurSel(IDC_STOPBITS, nStopBits);
    reg.GetRtsCts(m_ComPage.m_bRtsCts);
    reg.GetDtrDsr(m_ComPage.m_bDtrDsr);
    reg.GetXonXoff(m_ComPage.m_bXonXoff);
    reg.GetAutoConnect(m_ComPage.m_bAutoConnect);
    m_ComPage.UpdateData(false);

    SetActivePage(m_AllgPage);
    reg.GetToFile(m_AllgPage.m_bToFile);
    reg.GetToWindow(m_AllgPage.m_bToWindow);
    reg.GetToThis(m_AllgPage.m_bToThis);
    reg.GetToFilename(str);
    m_AllgPage.SetItemText(IDC_FILENAME, str);
    m_AllgPage.UpdateData(false);
    reg.GetFileOverwrite(dw);
    m_AllgPage.SetCheck(IDC_OVERWRITE, dw != 0);
    m_AllgPage.SetCheck(IDC_APPEND, dw == 0);
    m_AllgPage.EnableFileControls();

    SetActivePage(m_ForwardPage);
    reg.GetForwardChar(dw);
    if (const char* pszEntry = ForwardCharEntryText(dw))
        SelectPrefix(m_ForwardPage.GetDlgItem(IDC_FORWARDCHAR), WidenUtf8(pszEntry).c_str());

    SetActivePage(m_LesenPage);
    reg.GetTermChar(str);
    if (const int nTermChar = TermCharEntry(str); nTermChar >= 0)
        m_LesenPage.SetCurSel(IDC_TERMCHAR, nTermChar);
    m_LesenPage.m_spinMinChar.SetRange(0, 999);
    m_LesenPage.m_editMinChar.SetRange(0, 999);
    m_LesenPage.m_spinMaxChar.SetRange(0, 999);
    m_LesenPage.m_editMaxChar.SetRange(0, 999);
    reg.GetMaxChar(dw);
    m_LesenPage.m_editMaxChar.SetText(std::to_string(dw));
    reg.GetMinChar(dw);
    m_LesenPage.m_editMinChar.SetText(std::to_string(dw));
    m_LesenPage.m_spinRedundanz.SetRange(1, 999);
    m_LesenPage.m_editRedundanz.SetRange(1, 999);
    reg.GetRedundanz(dw);
    m_LesenPage.m_editRedundanz.SetText(std::to_string(dw));
    m_LesenPage.m_spinDoppel.SetRange(0, 6000);
    m_LesenPage.m_editDoppel.SetRange(0, 6000);
    reg.GetDoppel(dw);
    m_LesenPage.m_editDoppel.SetText(std::to_string(dw));
    reg.GetFilterDoppelte(m_LesenPage.m_bFilterDoppelte);
    reg.GetRedGenau(dw);
    m_LesenPage.m_nRedGenau = static_cast<int32_t>(dw);
    m_LesenPage.UpdateData(false);
    m_LesenPage.EnableGenauRadios();
    m_LesenPage.EnableFilterControls();

    SetActivePage(m_AllgPage);
    m_troubleBefore = CRegistryHive::Machine()->Trouble();
}
