// Keystrokes on Windows: SendInput, under the keyboard layout of the window that has the focus.
//
// A character that layout has on a key, alone or with Shift, is typed as that key; every other one
// (the AltGr level, a dead key, a character the layout lacks, a letter while Caps Lock is on) as the
// character itself (KEYEVENTF_UNICODE), never as a wrong key. AltGr sent as keys types nothing in
// some programs, and a dead key would wait for the next key instead of typing its character.
//
// Windows does not let keystrokes reach a program that runs with higher rights (an elevated one):
// they are dropped without a word. Then this record is not typed, and the user is told once.

#include "resources/winapi_win32.h"

#include <vector>

#include "platform/keyboard.h"
#include "platform/messagebox.h"
#include "platform/uilanguage.h"
#include "resources/resourcedata.h"
#include "resources/resourceids.h"

namespace {

// The integrity level of a process's token (its RID), or 0 when it cannot be told.
DWORD IntegrityLevel(HANDLE hProcess) {
    HANDLE hToken = nullptr;
    if (!::OpenProcessToken(hProcess, TOKEN_QUERY, &hToken))
        return 0;
    DWORD dwLevel = 0, cbNeeded = 0;
    ::GetTokenInformation(hToken, TokenIntegrityLevel, nullptr, 0, &cbNeeded);
    std::vector<BYTE> buffer(cbNeeded);
    if (cbNeeded && ::GetTokenInformation(hToken, TokenIntegrityLevel, buffer.data(), cbNeeded, &cbNeeded)) {
        const auto* pLabel = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data());
        const UCHAR nCount = *::GetSidSubAuthorityCount(pLabel->Label.Sid);
        if (nCount > 0)
            dwLevel = *::GetSidSubAuthority(pLabel->Label.Sid, nCount - 1u);
    }
    ::CloseHandle(hToken);
    return dwLevel;
}

// Whether the process runs with higher rights than this one. When that cannot be told, the keys are
// sent: at worst they are lost, as they would be anyway.
bool RunsWithHigherRights(DWORD dwProcessId) {
    if (dwProcessId == 0 || dwProcessId == ::GetCurrentProcessId())
        return false;
    HANDLE hProcess = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwProcessId);
    if (!hProcess)
        return false;
    const DWORD dwTheirs = IntegrityLevel(hProcess);
    ::CloseHandle(hProcess);
    const DWORD dwOurs = IntegrityLevel(::GetCurrentProcess());
    return dwTheirs != 0 && dwOurs != 0 && dwTheirs > dwOurs;
}

// Whether Caps Lock is on, as the thread that receives the keys sees it. A thread that handles no input
// of its own (as this one) has no current view of the toggle keys: it borrows that thread's for the call.
bool CapsLockOn(DWORD dwForegroundThread) {
    const DWORD dwOwnThread = ::GetCurrentThreadId();
    const bool bAttached = dwForegroundThread && dwForegroundThread != dwOwnThread &&
                           ::AttachThreadInput(dwOwnThread, dwForegroundThread, TRUE);
    const bool bOn = (::GetKeyState(VK_CAPITAL) & 1) != 0;
    if (bAttached)
        ::AttachThreadInput(dwOwnThread, dwForegroundThread, FALSE);
    return bOn;
}

// Control characters that stand for a key of their own.
WORD ControlKey(char32_t cp) {
    switch (cp) {
        case U'\r':
        case U'\n':  // a line feed is typed as Enter, as the keyboard has no key of its own for it
            return VK_RETURN;
        case U'\t':
            return VK_TAB;
        case U'\b':
            return VK_BACK;
        case U'\x1b':
            return VK_ESCAPE;
        case U'\x7f':
            return VK_DELETE;
        default:
            return 0;
    }
}

class CWin32Keyboard : public CKeyboard {
public:
    Route GetRoute() const override { return kSendInput; }

    void BeginRecord(std::u32string_view) override {
        // The layout and the rights of the program that receives the keys, as they are now.
        const HWND hForeground = ::GetForegroundWindow();
        DWORD dwProcessId = 0;
        const DWORD dwThreadId = hForeground ? ::GetWindowThreadProcessId(hForeground, &dwProcessId) : 0;
        m_hkl = ::GetKeyboardLayout(dwThreadId);
        m_bCapsLock = CapsLockOn(dwThreadId);
        m_bBlocked = RunsWithHigherRights(dwProcessId);
        if (m_bBlocked && !m_bBlockedTold) {
            m_bBlockedTold = true;
            ShowNoticeBox(nullptr, LoadString(IDS_KEYS_BLOCKED, CurrentUiLanguage()), "Skarn",
                          MessageIcon::Warning);
        }
    }

    bool TypeCharacter(char32_t cp) override {
        if (m_bBlocked)
            return false;
        if (const WORD vk = ControlKey(cp))
            return Send({Key(vk, false), Key(vk, true)});
        if (cp < 0x20 || (cp >= 0x80 && cp < 0xA0) || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
            return false;  // no character to type
        if (cp <= 0xFFFF && TypeOnLayout(static_cast<wchar_t>(cp)))
            return true;
        return TypeUnicode(cp);
    }

    bool TypeKey(Key key) override {
        if (m_bBlocked)
            return false;
        const WORD vk = key == kReturn ? VK_RETURN : VK_TAB;
        return Send({Key(vk, false), Key(vk, true)});
    }

    void EndRecord() override {}

private:
    INPUT Key(WORD vk, bool bUp) const {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.wScan = static_cast<WORD>(::MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, m_hkl));
        input.ki.dwFlags = (bUp ? KEYEVENTF_KEYUP : 0) | (vk == VK_DELETE ? KEYEVENTF_EXTENDEDKEY : 0);
        return input;
    }

    // The key that gives ch, alone or with Shift; false (nothing sent) when there is none.
    bool TypeOnLayout(wchar_t ch) {
        const SHORT nScan = ::VkKeyScanExW(ch, m_hkl);
        if (nScan == -1)
            return false;
        const WORD vk = LOBYTE(nScan);
        const BYTE nModifiers = HIBYTE(nScan);
        if (nModifiers & ~1)  // Ctrl, Alt (AltGr) or more: not sent as keys
            return false;
        if (::MapVirtualKeyExW(vk, MAPVK_VK_TO_CHAR, m_hkl) & 0x80000000u)
            return false;  // a dead key
        if (m_bCapsLock && (::IsCharUpperW(ch) || ::IsCharLowerW(ch)))
            return false;  // Caps Lock would turn its case
        if (nModifiers & 1)
            return Send({Key(VK_SHIFT, false), Key(vk, false), Key(vk, true), Key(VK_SHIFT, true)});
        return Send({Key(vk, false), Key(vk, true)});
    }

    bool TypeUnicode(char32_t cp) {
        std::vector<INPUT> inputs;
        auto add = [&](wchar_t unit) {
            for (bool bUp : {false, true}) {
                INPUT input{};
                input.type = INPUT_KEYBOARD;
                input.ki.wScan = unit;
                input.ki.dwFlags = KEYEVENTF_UNICODE | (bUp ? KEYEVENTF_KEYUP : 0);
                inputs.push_back(input);
            }
        };
        if (cp > 0xFFFF) {
            add(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
            add(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            add(static_cast<wchar_t>(cp));
        }
        return Send(inputs);
    }

    // Sends the events of one character. Should the system take only some of them, the keys it has
    // pressed are released, so that none is left down.
    static bool Send(std::vector<INPUT> inputs) {
        const UINT nSent = ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
        if (nSent == inputs.size())
            return true;
        std::vector<INPUT> releases;
        for (UINT i = nSent; i-- > 0;) {
            if (inputs[i].ki.dwFlags & KEYEVENTF_KEYUP)
                continue;
            bool bReleased = false;
            for (UINT j = i + 1; j < nSent; ++j)
                bReleased = bReleased || ((inputs[j].ki.dwFlags & KEYEVENTF_KEYUP) &&
                                          inputs[j].ki.wVk == inputs[i].ki.wVk &&
                                          inputs[j].ki.wScan == inputs[i].ki.wScan);
            if (!bReleased) {
                INPUT release = inputs[i];
                release.ki.dwFlags |= KEYEVENTF_KEYUP;
                releases.push_back(release);
            }
        }
        if (!releases.empty())
            ::SendInput(static_cast<UINT>(releases.size()), releases.data(), sizeof(INPUT));
        return false;
    }

    HKL m_hkl = nullptr;
    bool m_bCapsLock = false;
    bool m_bBlocked = false;
    bool m_bBlockedTold = false;  // the user has been told that the keys cannot reach the window
};

}  // namespace

std::unique_ptr<CKeyboard> CKeyboard::Open(OpenResult*) {
    return std::make_unique<CWin32Keyboard>();
}
