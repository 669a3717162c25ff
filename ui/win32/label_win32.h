#pragma once
// A static text control that draws in its own colour, font and background, can blink its text or its
// background (timer 1, every 500 ms), shows a cursor of its own while the mouse is over it and, as a
// link, opens its own text with the shell when clicked. Every setter returns the label, so calls
// chain. Colours are COLORREF values (0x00BBGGRR).
//
// Attach takes over a static control of a dialog (its window procedure is subclassed). The dialog
// hands the colour request of the control (WM_CTLCOLORSTATIC, whose lParam is the control) to
// CtlColor and returns the brush it gives.

#include <string>

#include "resources/winapi_win32.h"

class CLabel {
public:
    CLabel();
    ~CLabel();
    CLabel(const CLabel&) = delete;
    CLabel& operator=(const CLabel&) = delete;

    void Attach(HWND hWnd);
    HWND Window() const { return m_hWnd; }

    CLabel& SetLabelText(const std::wstring& strText);
    CLabel& SetForeColor(COLORREF crFore);
    CLabel& SetBackColor(COLORREF crBack);
    CLabel& SetBold(BOOL bBold);
    CLabel& SetUnderline(BOOL bUnderline);
    CLabel& SetItalic(BOOL bItalic);
    CLabel& SetFontHeight(int nHeight);
    CLabel& SetFaceName(const std::wstring& strFaceName);
    CLabel& SetSunkenEdge(BOOL bSunken);
    CLabel& SetFrame(BOOL bFrame);
    CLabel& EnableLink(BOOL bLink);
    CLabel& SetHoverCursor(HCURSOR hCursor);
    CLabel& BlinkText(BOOL bStart);
    CLabel& BlinkBackground(BOOL bStart);
    void RebuildFont();

    // The colour request of the control: its font and text colour into hdc, and the background brush.
    HBRUSH CtlColor(HDC hdc, UINT nCtlColor);
    // One blink step, as timer 1 makes it every 500 ms.
    void OnTimer();

    const LOGFONTW& GetLogFont() const { return m_LogFont; }
    HFONT Font() const { return m_Font; }
    COLORREF ForeColor() const { return m_crFore; }

private:
    static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam);
    void Redraw();
    void ModifyStyle(int nIndex, DWORD dwRemove, DWORD dwAdd, bool bFrameChanged);
    void StartBlink(int nMode);

    HWND m_hWnd = nullptr;
    WNDPROC m_pfnDefault = nullptr;
    COLORREF m_crFore;
    HBRUSH m_hBackBrush;
    HBRUSH m_hFaceBrush;
    LOGFONTW m_LogFont{};
    HFONT m_Font = nullptr;
    std::wstring m_strSaved;
    BOOL m_bPhase = FALSE;
    BOOL m_bBlinking = FALSE;
    int m_nBlinkMode = 0;  // 0 no blink, 1 text blink, 2 background blink
    HCURSOR m_hHoverCursor = nullptr;
};
