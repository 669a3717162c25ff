#pragma once
// Keystrokes as keys of the compositor's own keymap (KWin's fake input, the RemoteDesktop portal):
// each character is looked up in the keymap that the seat's keyboard announces, on its first layout,
// and typed as that key with the modifier keys (Shift, AltGr, ...) its level needs (CKeymapKeys says
// which key, when several carry it). A client without the keyboard focus hears nothing of the layout
// in force in a keymap of several, nor of Caps Lock: the first layout is taken, without locks. A
// character the layout lacks is not typed.
//
// A route derives from it and sends the keys (evdev codes) its own way.

#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <optional>

#include "platform/keyboard.h"
#include "platform/linux/keymapkeys.h"
#include "platform/linux/waylandseat.h"

class CKeycodeKeyboard : public CKeyboard {
public:
    explicit CKeycodeKeyboard(std::unique_ptr<CWaylandSeat> pSeat) : m_pSeat(std::move(pSeat)) {}

    // Takes up the keymap the compositor sent last (a layout change sends a new one).
    void BeginRecord(std::u32string_view strRecord) override;
    bool TypeCharacter(char32_t cp) override;
    bool TypeKey(Key key) override;
    void EndRecord() override {}

protected:
    // Presses or releases the key of an evdev code.
    virtual void SendKey(uint32_t nCode, bool bPressed) = 0;
    // True once the compositor has taken the keys sent so far.
    virtual bool Sync() = 0;
    CWaylandSeat& Seat() { return *m_pSeat; }
    // Watches the seat's keymap and takes it up; false when the seat has none (or no keyboard).
    bool TakeUpKeymap();

private:
    bool TypeKeysym(xkb_keysym_t sym);

    std::unique_ptr<CWaylandSeat> m_pSeat;
    xkb_keymap* m_pKeymap = nullptr;    // the seat's, as last taken up
    std::optional<CKeymapKeys> m_keys;  // the keys of that keymap
};
