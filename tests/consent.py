#!/usr/bin/python3
"""Answers GNOME's remote-desktop consent dialog the way a user would, through the accessibility
bus: ticks "Allow remote interaction" and presses Share, or presses Cancel. Tries until the dialog
has been answered or the time is up.
Usage: consent.py share|cancel [SECONDS]      exit 0 when answered, 1 when no dialog came."""
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

warnings.filterwarnings("ignore", category=DeprecationWarning)


def widgets(node, depth=0):
    try:
        yield node.get_role_name(), node.get_name(), node
    except Exception:
        return
    if depth < 12:
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                yield from widgets(child, depth + 1)


def find(role_names, name):
    """The widget of that role and name; a button's name may hold its mnemonic label too ("_Share Share")."""
    for role, widget_name, node in widgets(Atspi.get_desktop(0)):
        if role in role_names and (widget_name == name or name in (widget_name or "").replace("_", "").split()):
            return node
    return None


def answer(choice):
    if choice == "share":
        box = find(("check box",), "Allow remote interaction")
        if box is None:
            return False
        if not box.get_state_set().contains(Atspi.StateType.CHECKED):
            box.get_action_iface().do_action(0)
            time.sleep(0.2)
    button = find(("push button", "button"), "Share" if choice == "share" else "Cancel")
    if button is None or not button.get_state_set().contains(Atspi.StateType.SENSITIVE):
        return False
    return button.get_action_iface().do_action(0)


def main():
    choice = sys.argv[1]
    deadline = time.monotonic() + (float(sys.argv[2]) if len(sys.argv) > 2 else 30)
    while time.monotonic() < deadline:
        try:
            if answer(choice):
                print("answered", choice, file=sys.stderr, flush=True)
                return 0
        except Exception as error:  # the dialog may go while it is looked at
            print("retry:", error, file=sys.stderr, flush=True)
        time.sleep(0.3)
    print("no dialog", file=sys.stderr, flush=True)
    return 1


if __name__ == "__main__":
    sys.exit(main())
