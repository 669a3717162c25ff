#include "platform/winapi_win32.h"

#include <filesystem>
#include <thread>

#include "platform/messagebox.h"
#include "platform/widetext_win32.h"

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

// A notice box must not take the focus from the window the user is typing into: its thread refuses
// the activation that showing it brings. The user's own click activates it as any window.
thread_local HHOOK t_hActivationHook = nullptr;
thread_local bool t_bShown = false;

LRESULT CALLBACK RefuseFirstActivation(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode == HCBT_ACTIVATE && !t_bShown) {
        t_bShown = true;
        return 1;
    }
    return ::CallNextHookEx(t_hActivationHook, nCode, wParam, lParam);
}

}  // namespace

void ShowMessageBox(BoxOwner pParent, const std::string& strText, const std::string& strCaption,
                    MessageIcon icon) {
    ::MessageBoxW(pParent, WidenUtf8(strText).c_str(), Caption(strCaption).c_str(), BoxStyle(icon));
}

// The box runs on a thread of its own, without an owner: a box owned by the main window would disable
// that window until it is closed.
void ShowNoticeBox(BoxOwner /*pParent*/, const std::string& strText, const std::string& strCaption,
                   MessageIcon icon) {
    std::thread([strWideText = WidenUtf8(strText), strWideCaption = Caption(strCaption), icon] {
        t_hActivationHook =
            ::SetWindowsHookExW(WH_CBT, RefuseFirstActivation, nullptr, ::GetCurrentThreadId());
        ::MessageBoxW(nullptr, strWideText.c_str(), strWideCaption.c_str(), BoxStyle(icon));
        if (t_hActivationHook)
            ::UnhookWindowsHookEx(t_hActivationHook);
    }).detach();
}
