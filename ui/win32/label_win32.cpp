/*
 * Keeps a colour, a font and two brushes and lays them over a static control whose messages it
 * intercepts. Attach stores the label in a window property, through which SubclassProc finds it
 * again; WindowProc then acts on the timer, clicks, cursor requests and destruction and passes on
 * what it does not answer itself. Painting takes another road: the control asks its parent, the
 * parent asks CtlColor, and that reads what the setters and the timer left. Colour and font
 * setters work before Attach too; those for text, styles and blinking act on the window and need
 * it first.
 */
#include "ui/win32/label_win32.h"

#include "platform/shellopen.h"
#include "resources/widetext_win32.h"

namespace {

constexpr UINT_PTR kBlinkTimer = 1;
constexpr UINT kBlinkMs = 500;
constexpr const wchar_t* kLabelProperty = L"Skarn.Label";

}  // namespace

CLabel::CLabel()
    : m_crFore(::GetSysColor(COLOR_WINDOWTEXT)),
      m_hBackBrush(::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE))) {
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof m_LogFont, &m_LogFont);
    m_Font = ::CreateFontIndirectW(&m_LogFont);
    // Separate from m_hBackBrush, which SetBackColor replaces: a background blink alternates
    // between the two. Until SetBackColor is called both have the same colour, so such a blink
    // shows no change.
    m_hFaceBrush = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
}

CLabel::~CLabel() {
    // If the window went first, WM_NCDESTROY has left m_hWnd null and there is no procedure to
    // restore.
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        ::KillTimer(m_hWnd, kBlinkTimer);
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnDefault));
        ::RemovePropW(m_hWnd, kLabelProperty);
    }
    if (m_Font)
        ::DeleteObject(m_Font);
    if (m_hBackBrush)
        ::DeleteObject(m_hBackBrush);
    if (m_hFaceBrush)
        ::DeleteObject(m_hFaceBrush);
}

void CLabel::Attach(HWND hWnd) {
    m_hWnd = hWnd;
    ::SetPropW(hWnd, kLabelProperty, this);
    // The property must be set by now: SubclassProc sends messages of a window without it to
    // DefWindowProcW, past the static control's own procedure.
    m_pfnDefault = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CLabel::SubclassProc)));
    ::SendMessageW(hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_Font), FALSE);
}

LRESULT CALLBACK CLabel::SubclassProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    auto* pLabel = static_cast<CLabel*>(::GetPropW(hWnd, kLabelProperty));
    if (!pLabel)
        return ::DefWindowProcW(hWnd, nMsg, wParam, lParam);
    return pLabel->WindowProc(nMsg, wParam, lParam);
}

LRESULT CLabel::WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    switch (nMsg) {
        case WM_TIMER:
            OnTimer();
            break;
        case WM_LBUTTONDOWN:
            // Clicks reach the label only while it is a link (SS_NOTIFY); the shell's answer is not shown.
            OpenLink(NarrowToUtf8(WindowText(m_hWnd)));
            break;
        case WM_SETCURSOR:
            if (m_hHoverCursor) {
                ::SetCursor(m_hHoverCursor);
                // TRUE ends the request; the control's own procedure would otherwise choose a
                // cursor again.
                return TRUE;
            }
            break;
        case WM_NCDESTROY: {
            // The window's last message. The label lets go of it and clears m_hWnd before passing
            // the message on, so the destructor no longer touches a dead handle; the local copies
            // hold what the final call still needs.
            const WNDPROC pfnDefault = m_pfnDefault;
            ::RemovePropW(m_hWnd, kLabelProperty);
            ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnDefault));
            const HWND hWnd = m_hWnd;
            m_hWnd = nullptr;
            return ::CallWindowProcW(pfnDefault, hWnd, nMsg, wParam, lParam);
        }
        default:
            break;
    }
    return ::CallWindowProcW(m_pfnDefault, m_hWnd, nMsg, wParam, lParam);
}

CLabel& CLabel::SetLabelText(const std::wstring& strText) {
    ::SetWindowTextW(m_hWnd, strText.c_str());
    return *this;
}

CLabel& CLabel::SetForeColor(COLORREF crFore) {
    m_crFore = crFore;
    Redraw();
    return *this;
}

CLabel& CLabel::SetBackColor(COLORREF crBack) {
    if (m_hBackBrush)
        ::DeleteObject(m_hBackBrush);
    m_hBackBrush = ::CreateSolidBrush(crBack);  // shows at the next painting
    return *this;
}

CLabel& CLabel::SetBold(BOOL bBold) {
    m_LogFont.lfWeight = bBold ? FW_BOLD : FW_NORMAL;
    // RebuildFont hands over the font without repainting, so Redraw has to follow it.
    RebuildFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetUnderline(BOOL bUnderline) {
    m_LogFont.lfUnderline = static_cast<BYTE>(bUnderline);
    RebuildFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetItalic(BOOL bItalic) {
    m_LogFont.lfItalic = static_cast<BYTE>(bItalic);
    RebuildFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetFontHeight(int nHeight) {
    // A negative lfHeight asks for the height of the characters, a positive one for that of the
    // whole cell: 12 is stored as -12.
    m_LogFont.lfHeight = -nHeight;
    RebuildFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetFaceName(const std::wstring& strFaceName) {
    // Copies at most 31 characters and the closing null; a longer name is cut.
    lstrcpynW(m_LogFont.lfFaceName, strFaceName.c_str(), LF_FACESIZE);
    RebuildFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetSunkenEdge(BOOL bSunken) {
    ModifyStyle(GWL_EXSTYLE, bSunken ? 0 : WS_EX_STATICEDGE, bSunken ? WS_EX_STATICEDGE : 0, true);
    return *this;
}

CLabel& CLabel::SetFrame(BOOL bFrame) {
    ModifyStyle(GWL_STYLE, bFrame ? 0 : WS_BORDER, bFrame ? WS_BORDER : 0, true);
    return *this;
}

// Only with SS_NOTIFY does a static control take the mouse: without it, clicks and the cursor
// request go to the window below, and the label is no link.
CLabel& CLabel::EnableLink(BOOL bLink) {
    ModifyStyle(GWL_STYLE, bLink ? 0 : SS_NOTIFY, bLink ? SS_NOTIFY : 0, false);
    return *this;
}

CLabel& CLabel::SetHoverCursor(HCURSOR hCursor) {
    m_hHoverCursor = hCursor;
    return *this;
}

// The phase starts FALSE and each tick flips it first. A text blink thus blanks the text after 500
// ms and brings it back after 1000 ms; a background blink starts with the face brush.
void CLabel::StartBlink(int nMode) {
    m_bPhase = FALSE;
    m_bBlinking = TRUE;
    ::SetTimer(m_hWnd, kBlinkTimer, kBlinkMs, nullptr);
    m_nBlinkMode = nMode;
}

CLabel& CLabel::BlinkText(BOOL bStart) {
    if (m_bBlinking)
        ::KillTimer(m_hWnd, kBlinkTimer);
    if (bStart) {
        m_strSaved = WindowText(m_hWnd);
        StartBlink(1);
    }
    return *this;
}

CLabel& CLabel::BlinkBackground(BOOL bStart) {
    if (m_bBlinking)
        ::KillTimer(m_hWnd, kBlinkTimer);
    if (bStart)
        StartBlink(2);
    return *this;
}

// The control gets the font as its own too: a static control selects its own font after the colour
// request, over the one the request selected.
void CLabel::RebuildFont() {
    // The old font is deleted only after the control has received the new one, so the control
    // never holds a deleted font.
    const HFONT hOld = m_Font;
    m_Font = ::CreateFontIndirectW(&m_LogFont);
    if (m_hWnd)
        ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_Font), FALSE);
    if (hOld)
        ::DeleteObject(hOld);
}

HBRUSH CLabel::CtlColor(HDC hdc, UINT nCtlColor) {
    if (nCtlColor == CTLCOLOR_STATIC) {
        ::SelectObject(hdc, m_Font);
        ::SetTextColor(hdc, m_crFore);
        ::SetBkMode(hdc, TRANSPARENT);
    }
    // The label still owns the brush it returns; the caller must not delete it.
    return m_nBlinkMode == 2 && !m_bPhase ? m_hFaceBrush : m_hBackBrush;
}

void CLabel::OnTimer() {
    m_bPhase = !m_bPhase;
    if (m_nBlinkMode == 1) {
        ::SetWindowTextW(m_hWnd, m_bPhase ? L"" : m_strSaved.c_str());
    } else if (m_nBlinkMode == 2) {
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        ::UpdateWindow(m_hWnd);
    }
}

void CLabel::Redraw() {
    if (m_hWnd)
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CLabel::ModifyStyle(int nIndex, DWORD dwRemove, DWORD dwAdd, bool bFrameChanged) {
    // Bits are removed first, then added: SetFrame(TRUE) removes 0 and adds WS_BORDER. Windows
    // keeps using the old border until SWP_FRAMECHANGED makes it work out the frame again.
    const LONG_PTR nStyle = ::GetWindowLongPtrW(m_hWnd, nIndex);
    ::SetWindowLongPtrW(m_hWnd, nIndex, (nStyle & ~static_cast<LONG_PTR>(dwRemove)) | dwAdd);
    if (bFrameChanged)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}
