#include "resources/winapi_win32.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "platform/messagebox.h"
#include "resources/widetext_win32.h"

namespace {

// The application's name: the executable's base name.
std::wstring ApplicationName() {
    wchar_t szPath[MAX_PATH] = L"";
    ::GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    return std::filesystem::path(szPath).stem().wstring();
}

UINT BoxStyle(MessageIcon icon) {
    return MB_OK | (icon == MessageIcon::Warning ? MB_ICONWARNING : 0);
}

std::wstring Caption(const std::string& strCaption) {
    return strCaption.empty() ? ApplicationName() : WidenUtf8(strCaption);
}

// A notice is a small window of its own, like a message box, but shown without being activated: it
// must not take the focus from the window the user is typing into. A click activates it as usual.
constexpr wchar_t kNoticeClass[] = L"SkarnNotice";
constexpr int kNoticeTextId = 0xFFFF;  // the id a message box gives its text

LRESULT CALLBACK NoticeProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    switch (nMsg) {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
                ::DestroyWindow(hWnd);
            return 0;
        case WM_CLOSE:
            ::DestroyWindow(hWnd);
            return 0;
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(hWnd, nMsg, wParam, lParam);
    }
}

// Lays out icon, text and OK button in the message font, centred on the work area, and shows it.
HWND CreateNotice(const std::wstring& strText, const std::wstring& strCaption, MessageIcon icon,
                  HFONT hFont) {
    const HINSTANCE hInstance = ::GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = NoticeProc;
    wc.hInstance = hInstance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kNoticeClass;
    ::RegisterClassW(&wc);  // fails harmlessly when the class is there already

    const HDC hdc = ::GetDC(nullptr);
    const HGDIOBJ hOld = ::SelectObject(hdc, hFont);
    TEXTMETRICW tm{};
    ::GetTextMetricsW(hdc, &tm);
    RECT text{0, 0, 40 * tm.tmAveCharWidth, 0};
    ::DrawTextW(hdc, strText.c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    ::SelectObject(hdc, hOld);
    ::ReleaseDC(nullptr, hdc);

    const int nMargin = tm.tmHeight, nIcon = ::GetSystemMetrics(SM_CXICON);
    const int cxButton = 8 * tm.tmAveCharWidth + nMargin, cyButton = tm.tmHeight * 7 / 4;
    const int xText = nMargin + (icon == MessageIcon::Warning ? nIcon + nMargin : 0);
    const int cxClient = std::max(xText + int(text.right) + nMargin, cxButton + 2 * nMargin);
    const int cyText = std::max(int(text.bottom), icon == MessageIcon::Warning ? nIcon : 0);
    const int cyClient = nMargin + cyText + nMargin + cyButton + nMargin;
    const DWORD dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU,
                dwExStyle = WS_EX_DLGMODALFRAME | WS_EX_NOACTIVATE;
    RECT frame{0, 0, cxClient, cyClient};
    ::AdjustWindowRectEx(&frame, dwStyle, FALSE, dwExStyle);
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int cx = frame.right - frame.left, cy = frame.bottom - frame.top;
    const HWND hNotice = ::CreateWindowExW(
        dwExStyle, kNoticeClass, strCaption.c_str(), dwStyle, (work.left + work.right - cx) / 2,
        (work.top + work.bottom - cy) / 2, cx, cy, nullptr, nullptr, hInstance, nullptr);
    if (!hNotice)
        return nullptr;
    auto child = [&](const wchar_t* pszClass, const wchar_t* pszText, DWORD dwChildStyle, int x, int y,
                     int cxChild, int cyChild, int nId) {
        const HWND hChild = ::CreateWindowExW(
            0, pszClass, pszText, WS_CHILD | WS_VISIBLE | dwChildStyle, x, y, cxChild, cyChild, hNotice,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(nId)), hInstance, nullptr);
        ::SendMessageW(hChild, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
        return hChild;
    };
    if (icon == MessageIcon::Warning) {
        const HWND hIcon = child(L"STATIC", nullptr, SS_ICON, nMargin, nMargin, nIcon, nIcon, -1);
        ::SendMessageW(hIcon, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_WARNING)), 0);
    }
    child(L"STATIC", strText.c_str(), SS_LEFT | SS_NOPREFIX, xText, nMargin, text.right, cyText,
          kNoticeTextId);
    child(L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, (cxClient - cxButton) / 2,
          cyClient - nMargin - cyButton, cxButton, cyButton, IDOK);
    ::ShowWindow(hNotice, SW_SHOWNOACTIVATE);
    // Shown: from now on a click may activate it.
    ::SetWindowLongPtrW(hNotice, GWL_EXSTYLE, dwExStyle & ~WS_EX_NOACTIVATE);
    return hNotice;
}

}  // namespace

void ShowMessageBox(BoxOwner pParent, const std::string& strText, const std::string& strCaption,
                    MessageIcon icon) {
    ::MessageBoxW(pParent, WidenUtf8(strText).c_str(), Caption(strCaption).c_str(), BoxStyle(icon));
}

// The notice runs on a thread of its own, without an owner: a window owned by the main window would be
// shown with it and keep it from being used until closed.
void ShowNoticeBox(BoxOwner /*pParent*/, const std::string& strText, const std::string& strCaption,
                   MessageIcon icon) {
    std::thread([strWideText = WidenUtf8(strText), strWideCaption = Caption(strCaption), icon] {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        const HFONT hFont = ::CreateFontIndirectW(&metrics.lfMessageFont);
        if (icon == MessageIcon::Warning)
            ::MessageBeep(MB_ICONWARNING);
        if (CreateNotice(strWideText, strWideCaption, icon, hFont)) {
            MSG msg;
            while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
                if (!::IsDialogMessageW(::GetAncestor(msg.hwnd, GA_ROOT), &msg)) {
                    ::TranslateMessage(&msg);
                    ::DispatchMessageW(&msg);
                }
            }
        }
        ::DeleteObject(hFont);
    }).detach();
}
