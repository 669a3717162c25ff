/*
 * Runs the four pages in one modal property sheet and watches for trouble in saving. DoModal
 * leaves the sheet in t_pStarting, and PropertySheetW calls SheetCallback, which notes the window
 * and has OnInitDialog load the pages. On OK the last page, once it has applied itself, calls
 * ShowSaveTrouble, whose false result keeps the sheet open.
 */
#include "ui/win32/optionensheet_win32.h"

#include <commctrl.h>

#include <string>

#include "resources/widetext_win32.h"
#include "ui/settingsnotice.h"
#include "ui/sheetentries.h"

namespace {

// The sheet whose window PropertySheetW is making on this thread: its callback has no other way to it.
thread_local COptionenSheet* t_pStarting = nullptr;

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
    // The baseline moves up, so the next OK is compared with the state after this one.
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
    // Covers a sheet that failed before its callback could clear the pointer.
    t_pStarting = nullptr;
    m_hWnd = nullptr;
    // Cancel gives 0 and a failure -1; both become IDCANCEL.
    return nResult > 0 ? IDOK : IDCANCEL;
}

int CALLBACK COptionenSheet::SheetCallback(HWND hWnd, UINT nMsg, LPARAM /*lParam*/) {
    if (nMsg == PSCB_INITIALIZED && t_pStarting) {
        COptionenSheet* pSheet = t_pStarting;
        t_pStarting = nullptr;
        // Must come before OnInitDialog, whose SetActivePage sends its message to this window.
        pSheet->m_hWnd = hWnd;
        pSheet->OnInitDialog();
    }
    return 0;
}

void COptionenSheet::SetActivePage(const CPropertyPage& page) {
    // The index found here is used as the tab number, so the order must match the page array in
    // DoModal.
    const CPropertyPage* pages[] = {&m_AllgPage, &m_ComPage, &m_ForwardPage, &m_LesenPage};
    for (int i = 0; i < 4; ++i) {
        if (pages[i] == &page)
            ::SendMessageW(m_hWnd, PSM_SETCURSEL, static_cast<WPARAM>(i), 0);
    }
}

// Showing a page creates it, so all four take part in OK whichever tabs the user opens.
void COptionenSheet::OnInitDialog() {
    const CPropertyPage* pages[] = {&m_AllgPage, &m_ComPage, &m_ForwardPage, &m_LesenPage};
    LoadSheet({m_AllgPage.m_logic, m_ComPage.m_logic, m_ForwardPage.m_logic, m_LesenPage.m_logic},
              [&](SheetPage page) { SetActivePage(*pages[page]); });
    // Taken after loading, so that trouble met while reading the settings is not counted against
    // OK.
    m_troubleBefore = CRegistryHive::Machine()->Trouble();
}
