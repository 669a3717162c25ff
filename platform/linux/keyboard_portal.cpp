// Keystrokes through the desktop's RemoteDesktop portal (org.freedesktop.portal.RemoteDesktop on the
// session bus; GNOME, and other desktops whose portal offers it): a session with a keyboard only, the
// user's consent asked when it starts, keys sent as keycodes of the compositor's keymap (keysyms
// would be mistyped outside the layout's first levels). Where the portal can keep the consent
// (version 2 and later), it gives a token that lets the next session start without asking again.

#include <systemd/sd-bus.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "platform/linux/keyboardroutes_linux.h"
#include "platform/linux/keycodekeyboard.h"

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr uint32_t kKeyboardDevice = 1;
constexpr uint32_t kPersistUntilRevoked = 2;
constexpr uint32_t kKeyShift = 42;  // evdev
constexpr auto kAnswerTimeout = std::chrono::seconds(30);
constexpr auto kConsentTimeout = std::chrono::seconds(120);  // the user reads the dialog

// A dictionary a{sv} entry with a text or a number.
int AppendEntry(sd_bus_message* pMessage, const char* pszKey, const char* pszValue) {
    return sd_bus_message_append(pMessage, "{sv}", pszKey, "s", pszValue);
}
int AppendEntry(sd_bus_message* pMessage, const char* pszKey, uint32_t nValue) {
    return sd_bus_message_append(pMessage, "{sv}", pszKey, "u", nValue);
}

// What a portal request answered: its response code (0 done, 1 cancelled by the user, 2 other)
// and the results that this route reads.
struct Answer {
    bool bAnswered = false;
    uint32_t nResponse = 2;
    std::string strSessionHandle;
    std::string strRestoreToken;
    uint32_t nDevices = 0;
};

int OnResponse(sd_bus_message* pMessage, void* pData, sd_bus_error*) {
    auto* pAnswer = static_cast<Answer*>(pData);
    pAnswer->bAnswered = true;
    if (sd_bus_message_read(pMessage, "u", &pAnswer->nResponse) < 0 ||
        sd_bus_message_enter_container(pMessage, 'a', "{sv}") < 0)
        return 0;
    while (sd_bus_message_enter_container(pMessage, 'e', "sv") > 0) {
        const char* pszKey = nullptr;
        const char* pszText = nullptr;
        sd_bus_message_read(pMessage, "s", &pszKey);
        const std::string strKey = pszKey ? pszKey : "";
        if ((strKey == "session_handle" || strKey == "restore_token") &&
            sd_bus_message_read(pMessage, "v", "s", &pszText) > 0) {
            (strKey == "session_handle" ? pAnswer->strSessionHandle : pAnswer->strRestoreToken) = pszText;
        } else if (strKey == "devices" && sd_bus_message_read(pMessage, "v", "u", &pAnswer->nDevices) > 0) {
        } else {
            sd_bus_message_skip(pMessage, "v");
        }
        sd_bus_message_exit_container(pMessage);
    }
    return 0;
}

class CPortalKeyboard : public CKeycodeKeyboard {
public:
    CPortalKeyboard(std::unique_ptr<CWaylandSeat> pSeat, sd_bus* pBus)
        : CKeycodeKeyboard(std::move(pSeat)), m_pBus(pBus) {}

    ~CPortalKeyboard() override {
        if (!m_strSession.empty()) {
            sd_bus_call_method(m_pBus, kPortal, m_strSession.c_str(), "org.freedesktop.portal.Session",
                               "Close", nullptr, nullptr, "");
        }
        sd_bus_flush_close_unref(m_pBus);
    }

    Route GetRoute() const override { return kRemoteDesktopPortal; }

    // Creates a session with a keyboard and starts it (the user consents); then the keymap.
    bool Start(CKeyboard::OpenResult& result) {
        uint32_t nVersion = 0, nTypes = 0;
        // No RemoteDesktop portal here: the desktop offers no route at all. Nor does it when the
        // portal has no keyboard to offer, or cannot even make a session (a portal installed for
        // another desktop than the one running, as GNOME's on weston).
        if (sd_bus_get_property_trivial(m_pBus, kPortal, kPortalPath, kRemoteDesktop, "version", nullptr, 'u',
                                        &nVersion) < 0)
            return false;
        result.failure = kNoWaylandRoute;
        if (sd_bus_get_property_trivial(m_pBus, kPortal, kPortalPath, kRemoteDesktop, "AvailableDeviceTypes",
                                        nullptr, 'u', &nTypes) < 0 ||
            !(nTypes & kKeyboardDevice))
            return false;
        const bool bPersist = nVersion >= 2;

        Answer created =
            Request("CreateSession", kAnswerTimeout, [&](sd_bus_message* pCall, const char* pszToken) {
                return AppendEntry(pCall, "handle_token", pszToken) < 0 ||
                       AppendEntry(pCall, "session_handle_token", "skarn") < 0;
            });
        if (created.nResponse != 0 || created.strSessionHandle.empty())
            return false;
        m_strSession = created.strSessionHandle;

        Answer selected =
            Request("SelectDevices", kAnswerTimeout, [&](sd_bus_message* pCall, const char* pszToken) {
                return AppendEntry(pCall, "handle_token", pszToken) < 0 ||
                       AppendEntry(pCall, "types", kKeyboardDevice) < 0 ||
                       (bPersist && AppendEntry(pCall, "persist_mode", kPersistUntilRevoked) < 0) ||
                       (bPersist && !result.strConsentToken.empty() &&
                        AppendEntry(pCall, "restore_token", result.strConsentToken.c_str()) < 0);
            });
        if (selected.nResponse != 0)
            return false;
        result.failure = kPortalFailed;

        Answer started = Request("Start", kConsentTimeout, [&](sd_bus_message* pCall, const char* pszToken) {
            return AppendEntry(pCall, "handle_token", pszToken) < 0;
        });
        if (!started.bAnswered || started.nResponse == 1) {
            result.failure = kPortalRefused;
            return false;
        }
        if (started.nResponse != 0 || !(started.nDevices & kKeyboardDevice))
            return false;
        result.strConsentToken = started.strRestoreToken;

        // A seat without a keyboard (a headless compositor) gets one with the session's first key.
        if (!Seat().HasKeyboard()) {
            SendKey(kKeyShift, true);
            SendKey(kKeyShift, false);
            for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                 !Seat().HasKeyboard() && std::chrono::steady_clock::now() < deadline && Seat().Roundtrip();)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!TakeUpKeymap()) {
            result.failure = kNoKeymap;
            return false;
        }
        result.failure = kNoFailure;
        return true;
    }

protected:
    void SendKey(uint32_t nCode, bool bPressed) override {
        const int r = sd_bus_call_method(
            m_pBus, kPortal, kPortalPath, kRemoteDesktop, "NotifyKeyboardKeycode", nullptr, nullptr,
            "oa{sv}iu", m_strSession.c_str(), 0, static_cast<int32_t>(nCode), bPressed ? 1u : 0u);
        if (r < 0)
            m_bFailed = true;
    }

    // Each key was a call that the portal answered once it had passed the key on.
    bool Sync() override { return !std::exchange(m_bFailed, false); }

private:
    using Options = std::function<bool(sd_bus_message* pCall, const char* pszToken)>;

    // Calls a RemoteDesktop method that answers through a Request object, and waits for its answer.
    // fnOptions appends the method's options (true when that failed); the session comes first for
    // every method but CreateSession, and Start has a parent window (none).
    Answer Request(const char* pszMethod, std::chrono::seconds timeout, const Options& fnOptions) {
        Answer answer;
        const std::string strToken = "skarn" + std::to_string(++m_nRequests);
        const char* pszUnique = nullptr;
        if (sd_bus_get_unique_name(m_pBus, &pszUnique) < 0)
            return answer;
        std::string strSender = pszUnique + 1;
        for (char& c : strSender)
            c = c == '.' ? '_' : c;
        const std::string strPath = std::string(kPortalPath) + "/request/" + strSender + "/" + strToken;
        sd_bus_slot* pSlot = nullptr;
        if (sd_bus_match_signal(m_pBus, &pSlot, nullptr, strPath.c_str(), "org.freedesktop.portal.Request",
                                "Response", OnResponse, &answer) < 0)
            return answer;
        sd_bus_message* pCall = nullptr;
        bool bCalled = sd_bus_message_new_method_call(m_pBus, &pCall, kPortal, kPortalPath, kRemoteDesktop,
                                                      pszMethod) >= 0;
        const std::string strMethod = pszMethod;
        if (bCalled && strMethod != "CreateSession")
            bCalled = sd_bus_message_append(pCall, "o", m_strSession.c_str()) >= 0;
        if (bCalled && strMethod == "Start")
            bCalled = sd_bus_message_append(pCall, "s", "") >= 0;
        bCalled = bCalled && sd_bus_message_open_container(pCall, 'a', "{sv}") >= 0 &&
                  !fnOptions(pCall, strToken.c_str()) && sd_bus_message_close_container(pCall) >= 0 &&
                  sd_bus_call(m_pBus, pCall, 0, nullptr, nullptr) >= 0;
        sd_bus_message_unref(pCall);
        for (auto deadline = std::chrono::steady_clock::now() + timeout; bCalled && !answer.bAnswered;) {
            const int r = sd_bus_process(m_pBus, nullptr);
            if (r < 0)
                break;
            if (r > 0)
                continue;
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= left.zero())
                break;
            sd_bus_wait(m_pBus, std::chrono::duration_cast<std::chrono::microseconds>(left).count());
        }
        sd_bus_slot_unref(pSlot);
        return answer;
    }

    sd_bus* m_pBus;
    std::string m_strSession;
    unsigned m_nRequests = 0;
    bool m_bFailed = false;
};

}  // namespace

std::unique_ptr<CKeyboard> OpenPortalKeyboard(std::unique_ptr<CWaylandSeat> pSeat,
                                              CKeyboard::OpenResult& result) {
    sd_bus* pBus = nullptr;
    if (sd_bus_open_user(&pBus) < 0)
        return nullptr;
    auto pKeyboard = std::make_unique<CPortalKeyboard>(std::move(pSeat), pBus);
    if (!pKeyboard->Start(result))
        return nullptr;
    return pKeyboard;
}
