#!/usr/bin/python3
"""org.freedesktop.locale1 for a private system bus: mutter reads the keyboard layout from it at
its start. Usage (DBUS_SESSION_BUS_ADDRESS naming that bus): fake_locale1.py LAYOUT
Prints "ready" to standard error once it owns the name."""
import sys
from gi.repository import Gio, GLib

XML = """<node><interface name="org.freedesktop.locale1">
<property name="X11Layout" type="s" access="read"/><property name="X11Variant" type="s" access="read"/>
<property name="X11Options" type="s" access="read"/><property name="X11Model" type="s" access="read"/>
</interface></node>"""
VALUES = {"X11Layout": sys.argv[1], "X11Variant": "", "X11Options": "", "X11Model": "pc105"}


def get_property(connection, sender, path, interface, name):
    return GLib.Variant("s", VALUES[name])


def on_bus(connection, name):
    interface = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object("/org/freedesktop/locale1", interface, None, get_property, None)


def on_name(connection, name):
    print("ready", file=sys.stderr, flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.locale1", 0, on_bus, on_name, None)
GLib.MainLoop().run()
