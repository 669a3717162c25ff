/*
 * Detects changes by comparing text: once the control has handled a message that may alter it,
 * CheckIfChanged compares the field with m_strSeen and calls the range check only on a difference.
 * The subclass holds this object's address, so the object must stay attached no longer than it
 * lives.
 */
#include "ui/win32/rangeedit_win32.h"

#include <commctrl.h>

#include "resources/widetext_win32.h"

namespace {

constexpr UINT_PTR kSubclassId = 0x5253;  // any number of our own, the same for every field

// The messages after which an edit control may hold another text.
bool MayChangeText(UINT nMsg) {
    // A message too many here costs one text comparison; a missing one lets a change pass
    // unchecked until the next listed message.
    switch (nMsg) {
        case WM_SETTEXT:
        case WM_CHAR:
        case WM_IME_CHAR:
        case WM_KEYDOWN:  // Delete
        case WM_PASTE:
        case WM_CUT:
        case WM_CLEAR:
        case WM_UNDO:
        case EM_UNDO:
        case EM_REPLACESEL:
            return true;
        default:
            return false;
    }
}

}  // namespace

CRangeEdit::~CRangeEdit() {
    Detach();
}

void CRangeEdit::SubclassDlgItem(unsigned nID, HWND hParent) {
    // One control at a time; if nID is not found, the field stays detached, reads as empty and
    // ignores writes.
    Detach();
    m_hWnd = ::GetDlgItem(hParent, static_cast<int>(nID));
    if (!m_hWnd)
        return;
    m_strSeen = GetFieldText();
    ::SetWindowSubclass(m_hWnd, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

void CRangeEdit::Detach() {
    if (m_hWnd)
        ::RemoveWindowSubclass(m_hWnd, SubclassProc, kSubclassId);
    m_hWnd = nullptr;
}

LRESULT CALLBACK CRangeEdit::SubclassProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                          DWORD_PTR dwRefData) {
    auto* pThis = reinterpret_cast<CRangeEdit*>(dwRefData);
    if (nMsg == WM_CHAR && RefusedInNumberField(static_cast<char32_t>(wParam)))
        return 0;  // a number field takes only digits from the keyboard
    // Detaching clears m_hWnd, so the destructor won't touch a destroyed window later.
    if (nMsg == WM_NCDESTROY) {
        pThis->Detach();
        return ::DefSubclassProc(hWnd, nMsg, wParam, lParam);
    }
    const LRESULT lResult = ::DefSubclassProc(hWnd, nMsg, wParam, lParam);
    if (MayChangeText(nMsg))
        pThis->CheckIfChanged();
    return lResult;
}

void CRangeEdit::CheckIfChanged() {
    std::string str = GetFieldText();
    if (str == m_strSeen)
        return;
    // Stored before the check: if OnUpdate replaces "500" with "99", the nested call compares "99"
    // with "500" and stores it.
    m_strSeen = std::move(str);
    m_check.OnUpdate(*this);
}

std::string CRangeEdit::GetFieldText() const {
    if (!m_hWnd)
        return {};
    return NarrowToUtf8(WindowText(m_hWnd));
}

void CRangeEdit::SetFieldText(const std::string& str) {
    if (m_hWnd)
        ::SetWindowTextW(m_hWnd, WidenUtf8(str).c_str());
}

void CRangeEdit::SetFieldCaret(int nPos) {
    if (!m_hWnd)
        return;
    ::SendMessageW(m_hWnd, EM_SETSEL, static_cast<WPARAM>(nPos), nPos);
    ::SendMessageW(m_hWnd, EM_SCROLLCARET, 0, 0);
}
