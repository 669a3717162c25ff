#include "resources/winapi_win32.h"

#include <chrono>

#include "platform/singleinstance.h"
#include "resources/widetext_win32.h"

namespace {

using namespace std::chrono_literals;

// The holder may have made its mutex and not yet its window; it is given this long to make it.
constexpr auto kReachTime = 5s;
constexpr UINT kAnswerTimeoutMs = 10000;
constexpr UINT kShowMessage = WM_APP + 1;
constexpr LRESULT kShownAnswer = 0x53484F57;  // "SHOW": the holder has shown its window

}  // namespace

// The mutex exists while its holder lives (the system closes a crashed holder's handle), in the
// session's own namespace; the holder's hidden message window is found by its class.
struct CSingleInstance::Impl {
    std::wstring strMutex;
    std::wstring strClass;
    HANDLE hMutex = nullptr;
    HWND hWnd = nullptr;
    std::function<void()> fnShowWindow;

    bool MakeWindow();
    InstanceStart AskHolder() const;
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
};

CSingleInstance::CSingleInstance(const std::string& strName) : m_pImpl(std::make_unique<Impl>()) {
    m_pImpl->strMutex = L"Local\\Fennrake.Skarn.Instance." + WidenUtf8(strName);
    m_pImpl->strClass = L"Fennrake.Skarn.Instance." + WidenUtf8(strName);
}

CSingleInstance::~CSingleInstance() {
    if (m_pImpl->hWnd) {
        ::DestroyWindow(m_pImpl->hWnd);
        ::UnregisterClassW(m_pImpl->strClass.c_str(), ::GetModuleHandleW(nullptr));
    }
    if (m_pImpl->hMutex)
        ::CloseHandle(m_pImpl->hMutex);
}

InstanceStart CSingleInstance::Claim(std::function<void()> fnShowWindow) {
    HANDLE hMutex = ::CreateMutexW(nullptr, FALSE, m_pImpl->strMutex.c_str());
    // Without a mutex the instance cannot be found by another start: this one runs alone.
    if (!hMutex)
        return InstanceStart::First;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(hMutex);
        return m_pImpl->AskHolder();
    }
    m_pImpl->hMutex = hMutex;
    m_pImpl->fnShowWindow = std::move(fnShowWindow);
    m_pImpl->MakeWindow();
    return InstanceStart::First;
}

bool CSingleInstance::Impl::MakeWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = strClass.c_str();
    if (!::RegisterClassExW(&wc))
        return false;
    hWnd = ::CreateWindowExW(0, strClass.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                             nullptr);
    if (!hWnd) {
        ::UnregisterClassW(strClass.c_str(), wc.hInstance);
        return false;
    }
    ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
}

LRESULT CALLBACK CSingleInstance::Impl::WindowProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    if (nMsg != kShowMessage)
        return ::DefWindowProcW(hWnd, nMsg, wParam, lParam);
    auto* pImpl = reinterpret_cast<Impl*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (pImpl && pImpl->fnShowWindow)
        pImpl->fnShowWindow();
    return kShownAnswer;
}

// The holder is let to bring its window to the front: a program started by the user may hand that
// right on, and the holder, in the background, would otherwise only flash its taskbar button.
InstanceStart CSingleInstance::Impl::AskHolder() const {
    const auto deadline = std::chrono::steady_clock::now() + kReachTime;
    HWND hHolder = nullptr;
    while (!(hHolder = ::FindWindowExW(HWND_MESSAGE, nullptr, strClass.c_str(), nullptr))) {
        if (std::chrono::steady_clock::now() > deadline)
            return InstanceStart::NoAnswer;
        ::Sleep(50);
    }
    DWORD nHolderPid = 0;
    ::GetWindowThreadProcessId(hHolder, &nHolderPid);
    ::AllowSetForegroundWindow(nHolderPid);
    DWORD_PTR nAnswer = 0;
    if (!::SendMessageTimeoutW(hHolder, kShowMessage, 0, 0, SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &nAnswer))
        return InstanceStart::NoAnswer;
    return nAnswer == static_cast<DWORD_PTR>(kShownAnswer) ? InstanceStart::Signalled
                                                           : InstanceStart::NoAnswer;
}
