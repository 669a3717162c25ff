/*
 * Steps the number in a buddy field by reading and rewriting the field's own text; the up-down
 * control supplies just the range and the buddy. Attach subclasses the control with this object's
 * address as reference data, so the object must stay in place while attached. The subclass
 * procedure turns left clicks made while the field is disabled into OnDeltaPos calls and hands
 * other messages on.
 */
#include "ui/win32/spinbuttonctrl_win32.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <string>

#include "resources/widetext_win32.h"
#include "ui/rangecheck.h"

namespace {

constexpr UINT_PTR kSubclassId = 0x5342;

}  // namespace

CSpinButtonCtrl::~CSpinButtonCtrl() {
    Detach();
}

void CSpinButtonCtrl::Attach(HWND hWnd) {
    Detach();
    m_hWnd = hWnd;
    if (m_hWnd)
        ::SetWindowSubclass(m_hWnd, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

void CSpinButtonCtrl::Detach() {
    if (m_hWnd)
        ::RemoveWindowSubclass(m_hWnd, SubclassProc, kSubclassId);
    m_hWnd = nullptr;
}

LRESULT CALLBACK CSpinButtonCtrl::SubclassProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                               DWORD_PTR dwRefData) {
    auto* pThis = reinterpret_cast<CSpinButtonCtrl*>(dwRefData);
    if (nMsg == WM_NCDESTROY) {
        // Unhooks while the handle is still valid and clears m_hWnd, so the destructor finds
        // nothing left to remove.
        pThis->Detach();
        return ::DefSubclassProc(hWnd, nMsg, wParam, lParam);
    }
    const HWND hBuddy = nMsg == WM_LBUTTONDOWN ? pThis->GetBuddy() : nullptr;
    if (hBuddy && !::IsWindowEnabled(hBuddy) && ::IsWindowEnabled(hWnd)) {
        // The upper half is the up arrow.
        RECT rect{};
        ::GetClientRect(hWnd, &rect);
        pThis->OnDeltaPos(GET_Y_LPARAM(lParam) < (rect.bottom - rect.top) / 2 ? +1 : -1);
        return 0;
    }
    return ::DefSubclassProc(hWnd, nMsg, wParam, lParam);
}

void CSpinButtonCtrl::SetRange(int32_t nLower, int32_t nUpper) {
    ::SendMessageW(m_hWnd, UDM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper);
}

void CSpinButtonCtrl::GetRange(int32_t& nLower, int32_t& nUpper) const {
    INT n1 = 0, n2 = 0;
    ::SendMessageW(m_hWnd, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&n1), reinterpret_cast<LPARAM>(&n2));
    nLower = n1;
    nUpper = n2;
}

HWND CSpinButtonCtrl::GetBuddy() const {
    return reinterpret_cast<HWND>(::SendMessageW(m_hWnd, UDM_GETBUDDY, 0, 0));
}

bool CSpinButtonCtrl::OnDeltaPos(int nDelta) {
    const HWND hBuddy = GetBuddy();
    if (!hBuddy)
        return false;
    int32_t nLower = 0, nUpper = 0;
    GetRange(nLower, nUpper);
    // An up-down control accepts a lower bound above the upper one, but std::clamp requires them
    // in order.
    if (nLower > nUpper)
        std::swap(nLower, nUpper);
    // The field's number may lie outside the arrows' range; the step brings it back inside.
    const int64_t nField =
        std::clamp<int64_t>(TextToInt64(NarrowToUtf8(WindowText(hBuddy))), INT32_MIN, INT32_MAX);
    // Just the sign of nDelta counts, so a delta of 5 also steps by 1. With a range of 1 to 10, a
    // field of 50 stepped down gives 49, then 10. The 64-bit sum cannot overflow, even from
    // INT32_MAX.
    const int64_t nValue = std::clamp<int64_t>(nField + (nDelta > 0   ? 1
                                                         : nDelta < 0 ? -1
                                                                      : 0),
                                               nLower, nUpper);
    ::SetWindowTextW(hBuddy, std::to_wstring(nValue).c_str());
    return true;
}
