/*
 * Runs a modal dialog from a template built in memory and ties its window to the C++ object.
 * DoModal passes the object's address as the creation parameter; DialogProc stores it in DWLP_USER
 * at WM_INITDIALOG and fetches it from there for later messages. OnInitDialog sets the icon and
 * dresses the two labels as links, whose colours DialogProc then asks of them.
 */
#include "ui/win32/aboutdlg_win32.h"

#include "resources/widetext_win32.h"
#include "ui/win32/dialogtemplate_win32.h"

INT_PTR CAboutDlg::DoModal() {
    const CDialogTemplate dialogTemplate(GetDialogData(IDD_ABOUTBOX), m_language,
                                         DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    return ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), dialogTemplate.Get(), m_hParent,
                                     &CAboutDlg::DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CAboutDlg::DialogProc(HWND hDlg, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    if (nMsg == WM_INITDIALOG) {
        ::SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
        return reinterpret_cast<CAboutDlg*>(lParam)->OnInitDialog(hDlg);
    }
    // Some messages, WM_SETFONT for one, come before WM_INITDIALOG, when no address is stored yet.
    auto* pDlg = reinterpret_cast<CAboutDlg*>(::GetWindowLongPtrW(hDlg, DWLP_USER));
    if (!pDlg)
        return FALSE;
    switch (nMsg) {
        case WM_CTLCOLORSTATIC: {
            const HWND hControl = reinterpret_cast<HWND>(lParam);
            const HDC hdc = reinterpret_cast<HDC>(wParam);
            // The brush goes back as the direct return value, which dialogs use for the
            // WM_CTLCOLOR messages instead of DWLP_MSGRESULT.
            for (CLabel* pLabel : {&pDlg->m_WebLabel, &pDlg->m_MailLabel}) {
                if (pLabel->Window() == hControl)
                    return reinterpret_cast<INT_PTR>(pLabel->CtlColor(hdc, CTLCOLOR_STATIC));
            }
            return FALSE;
        }
        case WM_COMMAND:
            // The dialog manager sends Escape as IDCANCEL; the id becomes DoModal's result.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                ::EndDialog(hDlg, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

BOOL CAboutDlg::OnInitDialog(HWND hDlg) {
    // The icon: the application's, at the size of the template's icon control.
    for (HWND hChild = ::GetWindow(hDlg, GW_CHILD); hChild; hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        if ((::GetWindowLongPtrW(hChild, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            // LR_SHARED leaves the icon to the system, so it must not be destroyed here.
            const auto hIcon = static_cast<HICON>(
                ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                             ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), LR_SHARED));
            ::SendMessageW(hChild, STM_SETICON, reinterpret_cast<WPARAM>(hIcon), 0);
        }
    }
    m_WebLabel.Attach(::GetDlgItem(hDlg, IDC_WEB));
    m_MailLabel.Attach(::GetDlgItem(hDlg, IDC_MAIL));
    const HCURSOR hHand = ::LoadCursorW(nullptr, IDC_HAND);
    for (CLabel* pLabel : {&m_WebLabel, &m_MailLabel})
        pLabel->EnableLink(TRUE).SetForeColor(RGB(0, 0, 255)).SetUnderline(TRUE).SetHoverCursor(hHand);
    // Every text shows whole, a link its whole target, in the font it is drawn in.
    FitTextsToFont(hDlg);
    // TRUE lets the system set the initial focus.
    return TRUE;
}
