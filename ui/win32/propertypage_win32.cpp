/*
 * Joins a page's logic, which speaks in control ids and UTF-8 strings, to a Win32 property page.
 * The constructor fills m_psp, from which the sheet creates the dialog; DialogProc then finds the
 * page object again, prepares the controls and turns messages into OnCommand, OnNotify and OnApply
 * calls. Derived pages register their arrows and number fields in OnInitDialog, and SetRange and
 * the arrow notifications look them up there. The remaining methods read and write single controls
 * through GetDlgItem and so need the page's window to exist.
 */
#include "ui/win32/propertypage_win32.h"

#include <commctrl.h>
#include <commdlg.h>

#include <vector>

#include "platform/messagebox.h"
#include "resources/widetext_win32.h"
#include "ui/win32/rangeedit_win32.h"
#include "ui/win32/spinbuttonctrl_win32.h"

namespace {

// A page is a child of the sheet, shown by it; its font is the template's.
constexpr DWORD kPageStyle = DS_SHELLFONT | DS_CONTROL | WS_CHILD | WS_DISABLED | WS_CAPTION;

// A group box lies under the other controls and paints only where they are not: a check box may lie
// on its top edge as its title.
void LowerGroupBoxes(HWND hDlg) {
    for (HWND hChild = ::GetWindow(hDlg, GW_CHILD); hChild;) {
        const HWND hNext = ::GetWindow(hChild, GW_HWNDNEXT);
        wchar_t szClass[16] = L"";
        ::GetClassNameW(hChild, szClass, 16);
        const LONG_PTR nStyle = ::GetWindowLongPtrW(hChild, GWL_STYLE);
        if (::lstrcmpiW(szClass, L"Button") == 0 && (nStyle & BS_TYPEMASK) == BS_GROUPBOX) {
            ::SetWindowLongPtrW(hChild, GWL_STYLE, nStyle | WS_CLIPSIBLINGS);
            ::SetWindowPos(hChild, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        hChild = hNext;
    }
}

}  // namespace

// m_psp points into m_template's buffer and at the page itself, so the page must stay at its
// address and outlive the sheet.
CPropertyPage::CPropertyPage(unsigned nTemplate, Language language)
    : m_language(language), m_data(GetDialogData(nTemplate)), m_template(m_data, language, kPageStyle) {
    m_psp.dwSize = sizeof m_psp;
    m_psp.dwFlags = PSP_DLGINDIRECT;  // neither PSP_HASHELP nor a title of its own
    m_psp.hInstance = ::GetModuleHandleW(nullptr);
    m_psp.pResource = m_template.Get();
    m_psp.pfnDlgProc = DialogProc;
    m_psp.lParam = reinterpret_cast<LPARAM>(this);
}

INT_PTR CALLBACK CPropertyPage::DialogProc(HWND hDlg, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the page. A dialog gets messages before that one, hence
    // the tests of pThis below.
    auto* pThis = reinterpret_cast<CPropertyPage*>(::GetWindowLongPtrW(hDlg, DWLP_USER));
    switch (nMsg) {
        case WM_INITDIALOG:
            // A property sheet passes the page's PROPSHEETPAGEW here, and its lParam is the object
            // the constructor put there.
            pThis = reinterpret_cast<CPropertyPage*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
            ::SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pThis));
            // Set first, because OnInitDialog reaches the controls through m_hWnd.
            pThis->m_hWnd = hDlg;
            FillComboBoxes(hDlg, pThis->m_data, pThis->m_language);
            FitTextsToFont(hDlg);
            LowerGroupBoxes(hDlg);
            pThis->m_spins.clear();  // the arrows and fields of an earlier run of the sheet are gone
            pThis->m_spinsById.clear();
            pThis->m_rangeEdits.clear();
            pThis->OnInitDialog();
            return TRUE;
        case WM_COMMAND:
            // Only these two codes reach OnCommand. EN_CHANGE also comes when SetItemText fills a
            // single-line edit field, not just when the user types.
            if (pThis && HIWORD(wParam) == BN_CLICKED)
                pThis->OnCommand(LOWORD(wParam), ControlEvent::Clicked);
            else if (pThis && HIWORD(wParam) == EN_CHANGE)
                pThis->OnCommand(LOWORD(wParam), ControlEvent::Changed);
            return FALSE;
        case WM_NOTIFY: {
            // A dialog procedure cannot return a notification's result directly: it goes into
            // DWLP_MSGRESULT, and TRUE says that it is there.
            LRESULT lResult = 0;
            if (!pThis || !pThis->OnNotify(*reinterpret_cast<const NMHDR*>(lParam), lResult))
                return FALSE;
            ::SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, lResult);
            return TRUE;
        }
        case WM_NCDESTROY:
            // From here GetDlgItem gives null until another run of the sheet creates the page
            // again.
            if (pThis)
                pThis->m_hWnd = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}

bool CPropertyPage::OnNotify(const NMHDR& header, LRESULT& lResult) {
    switch (header.code) {
        // The step after applying runs only if OnApply accepted, and it can still refuse; a page
        // without one needs only OnApply. What OnApply wrote before such a refusal stays written.
        case PSN_APPLY:
            // A refusal stops the sheet's OK here: the later pages are not applied, the tab stays.
            lResult = OnApply() && (!m_fnAfterApply || m_fnAfterApply()) ? PSNRET_NOERROR
                                                                         : PSNRET_INVALID_NOCHANGEPAGE;
            return true;
        case PSN_KILLACTIVE:
            lResult = FALSE;  // changing tabs never validates or refuses
            return true;
        case UDN_DELTAPOS:
            // The notification names only the arrows' window, so the list is searched for it. A
            // TRUE result keeps the up-down control from changing its position itself.
            for (CSpinButtonCtrl* pSpin : m_spins) {
                if (pSpin->GetSafeHwnd() == header.hwndFrom) {
                    lResult =
                        pSpin->OnDeltaPos(reinterpret_cast<const NMUPDOWN&>(header).iDelta) ? TRUE : FALSE;
                    return true;
                }
            }
            return false;
        default:
            return false;
    }
}

// Listed twice: by window for the arrow notifications, by id for SetRange. The page does not own
// the object, which must live as long as the dialog.
void CPropertyPage::AddSpin(CSpinButtonCtrl& spin, unsigned nID) {
    spin.Attach(GetDlgItem(nID));
    m_spins.push_back(&spin);
    m_spinsById[nID] = &spin;
}

void CPropertyPage::AddRangeEdit(CRangeEdit& edit, unsigned nID) {
    edit.SubclassDlgItem(nID, m_hWnd);
    m_rangeEdits[nID] = &edit;
}

HWND CPropertyPage::GetDlgItem(unsigned nID) const {
    return m_hWnd ? ::GetDlgItem(m_hWnd, static_cast<int>(nID)) : nullptr;
}

// Gives CB_ERR (-1) when no entry is selected.
int CPropertyPage::GetCurSel(unsigned nID) const {
    return static_cast<int>(::SendMessageW(GetDlgItem(nID), CB_GETCURSEL, 0, 0));
}

void CPropertyPage::SetCurSel(unsigned nID, int nEntry) {
    ::SendMessageW(GetDlgItem(nID), CB_SETCURSEL, static_cast<WPARAM>(nEntry), 0);
}

std::string CPropertyPage::GetLBText(unsigned nID, int nEntry) const {
    const HWND hList = GetDlgItem(nID);
    const LRESULT nLength = ::SendMessageW(hList, CB_GETLBTEXTLEN, static_cast<WPARAM>(nEntry), 0);
    if (nLength == CB_ERR)
        return {};
    // The length leaves out the closing null, which CB_GETLBTEXT writes too. For "9600" the length
    // is 4, the buffer holds 5, and the resize to the 4 copied characters drops the null again.
    // The reported length may exceed the real one, so the copied count decides.
    std::wstring str(static_cast<size_t>(nLength) + 1, L'\0');
    const LRESULT nCopied = ::SendMessageW(hList, CB_GETLBTEXT, static_cast<WPARAM>(nEntry),
                                           reinterpret_cast<LPARAM>(str.data()));
    str.resize(nCopied == CB_ERR ? 0 : static_cast<size_t>(nCopied));
    return NarrowToUtf8(str);
}

std::string CPropertyPage::GetItemText(unsigned nID) const {
    return NarrowToUtf8(WindowText(GetDlgItem(nID)));
}

void CPropertyPage::SetItemText(unsigned nID, const std::string& str) {
    ::SetWindowTextW(GetDlgItem(nID), WidenUtf8(str).c_str());
}

bool CPropertyPage::GetCheck(unsigned nID) const {
    // A check box in the third, undetermined state reads as false.
    return ::SendMessageW(GetDlgItem(nID), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CPropertyPage::SetCheck(unsigned nID, bool bChecked) {
    ::SendMessageW(GetDlgItem(nID), BM_SETCHECK, bChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CPropertyPage::EnableItem(unsigned nID, bool bEnable) {
    ::EnableWindow(GetDlgItem(nID), bEnable);
}

// A combo box has no message to replace an entry, so the old one is deleted and the new one
// inserted at the same index. Deleting the selected entry drops the selection, which is why it is
// noted beforehand and set again.
void CPropertyPage::SetLBText(unsigned nID, int nEntry, const std::string& str) {
    const HWND hList = GetDlgItem(nID);
    const std::wstring strText = WidenUtf8(str);
    const int nSelected = GetCurSel(nID);
    ::SendMessageW(hList, CB_DELETESTRING, static_cast<WPARAM>(nEntry), 0);
    ::SendMessageW(hList, CB_INSERTSTRING, static_cast<WPARAM>(nEntry),
                   reinterpret_cast<LPARAM>(strText.c_str()));
    if (nSelected == nEntry)
        SetCurSel(nID, nEntry);
    // The open list shows every entry whole, however narrow the field.
    const HDC hDC = ::GetDC(hList);
    // A fresh device context carries the system font; the text must be measured in the list's own.
    const HGDIOBJ hOldFont =
        ::SelectObject(hDC, reinterpret_cast<HFONT>(::SendMessageW(hList, WM_GETFONT, 0, 0)));
    SIZE size{};
    if (::GetTextExtentPoint32W(hDC, strText.c_str(), static_cast<int>(strText.size()), &size)) {
        // Leaves room for a scroll bar and 8 pixels of margin. A text of 200 pixels and a bar of
        // 17 need 225: a list of 180 is widened to that, one of 300 stays as it is.
        const LRESULT nWidth = size.cx + ::GetSystemMetrics(SM_CXVSCROLL) + 8;
        if (nWidth > ::SendMessageW(hList, CB_GETDROPPEDWIDTH, 0, 0))
            ::SendMessageW(hList, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(nWidth), 0);
    }
    ::SelectObject(hDC, hOldFont);
    ::ReleaseDC(hList, hDC);
}

int CPropertyPage::GetCount(unsigned nID) const {
    return static_cast<int>(::SendMessageW(GetDlgItem(nID), CB_GETCOUNT, 0, 0));
}

// Gives the arrows and the field the same limits, so that stepping and typing agree. An id that
// was not registered is skipped, so either of the two may be missing.
void CPropertyPage::SetRange(unsigned nEditID, unsigned nSpinID, int nMin, int nMax) {
    if (const auto it = m_spinsById.find(nSpinID); it != m_spinsById.end())
        it->second->SetRange(nMin, nMax);
    if (const auto it = m_rangeEdits.find(nEditID); it != m_rangeEdits.end())
        it->second->SetRange(nMin, nMax);
}

void CPropertyPage::ShowBox(const std::string& strText, const std::string& strCaption) {
    ShowMessageBox(GetSafeHwnd(), strText, strCaption, MessageIcon::Warning);
}

namespace {

// Pairs of a label and a pattern, each closed by a null. The list ends with two nulls: the last
// one written and the one the literal adds.
const wchar_t kLogFileFilters[] = L"Textdateien (*.txt)\0*.txt\0Alle Dateien (*)\0*\0";

}  // namespace

// Gives nothing when the user cancels or the dialog fails. Filters count from 1: nFilter 1
// preselects the text files, 2 all files.
std::optional<LogFileChoice> CPropertyPage::ChooseLogFile(const std::string& strStored, unsigned nFilter) {
    const std::wstring strWide = WidenUtf8(strStored);
    std::vector<wchar_t> file(32768, L'\0');
    // The buffer is filled with nulls and its last place is never written, so even a path cut at
    // 32767 characters stays terminated.
    strWide.copy(file.data(), file.size() - 1);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetSafeHwnd();
    ofn.lpstrFilter = kLogFileFilters;
    ofn.nFilterIndex = nFilter;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    // No question before an existing file is chosen: the log is appended to or overwritten by choice.
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN | OFN_ENABLESIZING | OFN_EXPLORER;
    if (!::GetSaveFileNameW(&ofn))
        return std::nullopt;
    // The dialog has overwritten both: the buffer with the chosen path, nFilterIndex with the
    // filter last picked.
    return LogFileChoice{NarrowToUtf8(file.data()), ofn.nFilterIndex};
}
