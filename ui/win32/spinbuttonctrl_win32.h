#pragma once
// Arrows attached to a number field (an up-down control whose buddy is the field). A click on an arrow,
// or the Up or Down key in the field, takes the field's number as the field shows it, steps it by 1
// within the arrows' own range (no wrap-around) and writes the result into the field as plain decimal
// digits, which the field then checks. The arrows work even while their field is disabled.
//
// The control's own stepping is replaced: the page passes the control's UDN_DELTAPOS to OnDeltaPos,
// whose true answer tells the control not to change its position itself. The control takes no click
// while its buddy is disabled; then a click on an arrow steps the field once (no repeat while held).

#include <cstdint>

#include "resources/winapi_win32.h"

class CSpinButtonCtrl {
public:
    CSpinButtonCtrl() = default;
    CSpinButtonCtrl(const CSpinButtonCtrl&) = delete;
    CSpinButtonCtrl& operator=(const CSpinButtonCtrl&) = delete;
    ~CSpinButtonCtrl();

    void Attach(HWND hWnd);
    HWND GetSafeHwnd() const { return m_hWnd; }

    void SetRange(int32_t nLower, int32_t nUpper);
    void GetRange(int32_t& nLower, int32_t& nUpper) const;
    HWND GetBuddy() const;
    // Steps the field by nDelta; true: handled.
    bool OnDeltaPos(int nDelta);

private:
    static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam, UINT_PTR nId,
                                         DWORD_PTR dwRefData);
    void Detach();

    HWND m_hWnd = nullptr;
};
