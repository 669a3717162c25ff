#!/usr/bin/python3
"""Presses Super+Space on a GNOME session's keyboard, as the user does to switch to the next input
source: through mutter's own remote-desktop interface on the session bus (a keyboard of the session's
own, which needs no consent). Exit status 0 once the keys were pressed and released."""
import sys

from gi.repository import Gio, GLib

SUPER_L, SPACE = 0xFFEB, 0x0020
NAME = "org.gnome.Mutter.RemoteDesktop"


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    desktop = Gio.DBusProxy.new_sync(bus, 0, None, NAME, "/org/gnome/Mutter/RemoteDesktop", NAME)
    (path,) = desktop.call_sync("CreateSession", None, 0, -1, None).unpack()
    session = Gio.DBusProxy.new_sync(bus, 0, None, NAME, path, NAME + ".Session")
    session.call_sync("Start", None, 0, -1, None)
    for keysym, pressed in ((SUPER_L, True), (SPACE, True), (SPACE, False), (SUPER_L, False)):
        session.call_sync("NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, pressed)), 0, -1, None)
    session.call_sync("Stop", None, 0, -1, None)
    return 0


if __name__ == "__main__":
    sys.exit(main())
