#pragma once
// Keystrokes as keys of the compositor's own keymap (KWin's fake input, the RemoteDesktop portal):
// each character is looked up in the keymap that the seat's keyboard announces, on the layout in use,
// and typed as that key with the modifier keys (Shift, AltGr, ...) its level needs (CKeymapKeys says
// which key, when several carry it, and which dead key types an accent). A character the layout
// lacks is not typed.
//
// A client without the keyboard focus hears nothing from the compositor of the layout in force in a
// keymap of several, nor of Caps Lock. The layout is the one the desktop's services tell
// (CActiveLayout), else the first; Caps Lock is followed where the compositor tells its state to
// every client (KWin's org_kde_kwin_keystate), else taken as off.
//
// A route derives from it and sends the keys (evdev codes) its own way.

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <optional>

#include "platform/keyboard.h"
#include "platform/linux/activelayout.h"
#include "platform/linux/keymapkeys.h"
#include "platform/linux/waylandseat.h"

struct org_kde_kwin_keystate;

class CKeycodeKeyboard : public CKeyboard {
public:
    explicit CKeycodeKeyboard(std::unique_ptr<CWaylandSeat> pSeat);
    ~CKeycodeKeyboard() override;

    // Takes up the keymap the compositor sent last (a layout change may send a new one), the layout in
    // use and the state of Caps Lock.
    void BeginRecord(std::u32string_view strRecord) override;
    bool TypeCharacter(char32_t cp) override;
    bool TypeKey(Key key) override;
    void EndRecord() override {}
    bool TypesOnFirstOfSeveralLayouts() const override;

protected:
    // Presses or releases the key of an evdev code.
    virtual void SendKey(uint32_t nCode, bool bPressed) = 0;
    // True once the compositor has taken the keys sent so far.
    virtual bool Sync() = 0;
    CWaylandSeat& Seat() { return *m_pSeat; }
    // Watches the seat's keymap and takes it up, and asks the desktop which layout is in use; false
    // when the seat has no keymap (or no keyboard).
    bool TakeUpKeymap();

private:
    static void OnKeyState(void* pData, org_kde_kwin_keystate* pKeyState, uint32_t nKey, uint32_t nState);
    void Press(const CKeymapKeys::Stroke& stroke);

    std::unique_ptr<CWaylandSeat> m_pSeat;
    xkb_keymap* m_pKeymap = nullptr;    // the seat's, as last taken up
    std::optional<CKeymapKeys> m_keys;  // the keys of that keymap
    xkb_compose_table* m_pCompose = nullptr;
    std::unique_ptr<CActiveLayout> m_pActiveLayout;  // null: the desktop does not tell it
    xkb_layout_index_t m_nLayout = 0;
    org_kde_kwin_keystate* m_pKeyState = nullptr;
    bool m_bCapsLock = false;
};
