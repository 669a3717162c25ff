// Keystrokes on KDE Plasma (KWin 5.27 and later): org_kde_kwin_fake_input, keys of KWin's own
// keymap. KWin offers the global only to a program whose full path is the Exec of an installed
// desktop file with X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input (the installed skarn.desktop).

#include <wayland-client.h>

#include "fake-input-client-protocol.h"
#include "platform/linux/keyboardroutes_linux.h"
#include "platform/linux/keycodekeyboard.h"

namespace {

constexpr uint32_t kKeyboardVersion = 4;  // keyboard_key came with version 4

class CKdeFakeInput : public CKeycodeKeyboard {
public:
    CKdeFakeInput(std::unique_ptr<CWaylandSeat> pSeat, org_kde_kwin_fake_input* pFakeInput)
        : CKeycodeKeyboard(std::move(pSeat)), m_pFakeInput(pFakeInput) {}
    ~CKdeFakeInput() override {
        org_kde_kwin_fake_input_destroy(m_pFakeInput);
        Seat().Roundtrip();
    }

    // KWin asks nobody: the desktop file has allowed it. The keymap is needed for every key.
    bool Start(CKeyboard::Failure& failure) {
        org_kde_kwin_fake_input_authenticate(m_pFakeInput, "Skarn", "types what a serial reader sends");
        if (!Seat().Roundtrip())
            return false;
        if (!TakeUpKeymap()) {
            failure = kNoKeymap;
            return false;
        }
        return true;
    }

    Route GetRoute() const override { return kKdeFakeInput; }

protected:
    void SendKey(uint32_t nCode, bool bPressed) override {
        org_kde_kwin_fake_input_keyboard_key(
            m_pFakeInput, nCode, bPressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    }
    bool Sync() override { return Seat().Roundtrip(); }

private:
    org_kde_kwin_fake_input* m_pFakeInput;
};

}  // namespace

std::unique_ptr<CKeyboard> OpenKdeFakeInput(std::unique_ptr<CWaylandSeat> pSeat,
                                            CKeyboard::Failure& failure) {
    if (pSeat->GlobalVersion(org_kde_kwin_fake_input_interface.name) < kKeyboardVersion)
        return nullptr;
    auto* pFakeInput = static_cast<org_kde_kwin_fake_input*>(
        pSeat->Bind(&org_kde_kwin_fake_input_interface, kKeyboardVersion));
    auto pKeyboard = std::make_unique<CKdeFakeInput>(std::move(pSeat), pFakeInput);
    if (!pKeyboard->Start(failure))
        return nullptr;
    return pKeyboard;
}
