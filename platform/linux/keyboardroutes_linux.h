#pragma once
// The keystroke routes of Linux, one source file each; keyboard_linux.cpp chooses among them.

#include <memory>

#include "platform/keyboard.h"

class CWaylandSeat;

// XTEST on the X display of DISPLAY; null without one.
std::unique_ptr<CKeyboard> OpenX11Keyboard();
// A virtual keyboard with its own keymap, on a compositor that offers
// zwp_virtual_keyboard_manager_v1; null when it does not, or refuses us one.
std::unique_ptr<CKeyboard> OpenVirtualKeyboard(std::unique_ptr<CWaylandSeat> pSeat);
// KWin's fake input, on a compositor that offers org_kde_kwin_fake_input to us; null when it does
// not (failure then kNoKeymap when it does, but tells no keymap).
std::unique_ptr<CKeyboard> OpenKdeFakeInput(std::unique_ptr<CWaylandSeat> pSeat, CKeyboard::Failure& failure);
// A keyboard-only session of the RemoteDesktop portal on the session bus, the keymap from the seat;
// null when there is no such portal (result unchanged), or it failed or was refused (result says so).
// The consent token in result is used, and replaced by the one to keep.
std::unique_ptr<CKeyboard> OpenPortalKeyboard(std::unique_ptr<CWaylandSeat> pSeat,
                                              CKeyboard::OpenResult& result);
