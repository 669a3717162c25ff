#include "ui/win32/skarn_win32.h"

#include <commctrl.h>

#include <atomic>

#include "platform/singleinstance.h"
#include "platform/uilanguage.h"
#include "ui/win32/skarndlg_win32.h"
#include "ui/win32/startfolder_win32.h"

namespace {

std::atomic<HWND> g_hMainWindow{nullptr};
std::atomic<HANDLE> g_hClosed{nullptr};

// A windows program has no console of its own, so this runs only when the program has one all the
// same: when a tool that starts it gives it one, or it attaches to one. Ctrl+C, Ctrl+Break or the
// console's close then end it through the close path. It runs on a thread of the system's: the
// window's thread runs the close path, and this waits for it, since the process ends when this returns.
BOOL WINAPI OnConsoleControl(DWORD /*dwCtrlType*/) {
    const HWND hWnd = g_hMainWindow.load();
    const HANDLE hClosed = g_hClosed.load();
    if (!hWnd || !hClosed)
        return FALSE;
    ::PostMessageW(hWnd, WM_CLOSE, 0, 0);
    ::WaitForSingleObject(hClosed, 10000);
    return TRUE;
}

}  // namespace

int CSkarnApp::InitInstance(int nCmdShow) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS | ICC_TAB_CLASSES};
    ::InitCommonControlsEx(&controls);
    // Before the settings are read: a log file name without a folder points into this folder.
    ChooseStartFolder();

    // One Skarn per session: a second would only fail on the port the first holds. It asks the first
    // for its window and ends.
    CSkarnDlg* pDlg = nullptr;
    CSingleInstance instance("skarn");
    switch (instance.Claim([&pDlg] {
        if (pDlg)
            pDlg->ShowAgain();
    })) {
        case InstanceStart::First:
            break;
        case InstanceStart::Signalled:
            return 0;
        case InstanceStart::NoAnswer:
            return 1;
    }

    // The window runs in the application's loop, not in a modal loop of its own: hidden in the tray it
    // must go on running. Only its close path ends the loop.
    CSkarnDlg dlg(CurrentUiLanguage());
    if (!dlg.Create())
        return 1;
    pDlg = &dlg;
    g_hMainWindow = dlg.Window();
    g_hClosed = dlg.ClosedEvent();
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    dlg.Show(nCmdShow);

    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (dlg.PreTranslateMessage(msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    g_hMainWindow = nullptr;
    ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    g_hClosed = nullptr;
    pDlg = nullptr;
    return 0;
}
