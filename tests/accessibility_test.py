#!/usr/bin/python3
"""Skarn as a screen reader meets it, through the accessibility bus (AT-SPI) of a desktop session:
the newest record read from the text area as it arrives, every field of the settings sheet read
with its label, and the About box's links reached and opened from the keyboard.

Runs on an X display and a D-Bus session bus of its own (xvfb-run ... dbus-run-session -- ...): it
starts the accessibility bus, openbox as the window manager, a reader simulator on a pseudo-terminal
and the program, connected to it at start.
Usage: accessibility_test.py SKARN READERSIM"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib
except (ImportError, ValueError) as error:
    print("skipped: python3-gi and gir1.2-atspi-2.0 are needed:", error)
    sys.exit(77)

warnings.filterwarnings("ignore", category=DeprecationWarning)

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# Keys as the X server's default keymap has them, for the modifiers that Atspi only presses by code.
KEYCODE_ALT = 64
SKARN, READERSIM = sys.argv[1:3] if len(sys.argv) >= 3 else (None, None)


def wait_for(what, timeout=20.0):
    """Runs the accessibility events until what() gives something, which it returns; None after the time."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + timeout
    while True:
        while context.pending():
            context.iteration(False)
        try:
            result = what()
        except GLib.Error:  # an object that went while it was looked at
            result = None
        if result or time.monotonic() > deadline:
            return result
        time.sleep(0.05)


def descendants(node, depth=0, max_depth=30):
    if node is None or depth > max_depth:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from descendants(node.get_child_at_index(i), depth + 1, max_depth)


def find(root, role, name=None, showing=True):
    for node in descendants(root):
        if node.get_role_name() != role or (name is not None and node.get_name() != name):
            continue
        if not showing or node.get_state_set().contains(Atspi.StateType.SHOWING):
            return node
    return None


KEYSYMS = {"Tab": 0xFF09, "Return": 0xFF0D, "space": 0x20, "Escape": 0xFF1B, "i": 0x69, "s": 0x73}


def alt_key(keysym_name):
    Atspi.generate_keyboard_event(KEYCODE_ALT, None, Atspi.KeySynthType.PRESS)
    Atspi.generate_keyboard_event(KEYSYMS[keysym_name], None, Atspi.KeySynthType.SYM)
    Atspi.generate_keyboard_event(KEYCODE_ALT, None, Atspi.KeySynthType.RELEASE)


def press_key(keysym_name):
    Atspi.generate_keyboard_event(KEYSYMS[keysym_name], None, Atspi.KeySynthType.SYM)


def label_of(field):
    """What a screen reader says a field is: the object that labels it, or else its own name."""
    relations = field.get_relation_set() or []
    for relation in relations:
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY and relation.get_n_targets():
            return relation.get_target(0).get_name()
    # A combo box's own name is its value: only a relation labels it.
    return None if field.get_role_name() == "combo box" else field.get_name()


def line_at(text_object, offset):
    text = Atspi.Text.get_text_at_offset(text_object, offset, Atspi.TextBoundaryType.LINE_START)
    return text.content.rstrip("\n")


class Session:
    """The desktop session and the program in it."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="skarn-a11y-")
        self.processes = []
        self.opened = os.path.join(self.dir, "opened.txt")

    def start(self, args, env=None, **kwargs):
        with open(os.path.join(self.dir, os.path.basename(args[0]) + ".log"), "w") as log:
            process = subprocess.Popen(args, env=env, stderr=log, **kwargs)
        self.processes.append(process)
        return process

    def start_all(self):
        self.start([BUS_LAUNCHER, "--launch-immediately"])
        # The window manager first, ready before the program maps its window (it runs the startup
        # command once it manages the screen), so that the window gets the focus as on a desktop.
        ready = os.path.join(self.dir, "openbox-ready")
        self.start(["openbox", "--sm-disable", "--startup", f"touch {ready}"])
        if not wait_for(lambda: os.path.exists(ready)):
            raise AssertionError("openbox did not start")
        self.reader = self.start([READERSIM], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        device = self.reader.stdout.readline().strip()
        config = os.path.join(self.dir, "config", "fennrake")
        os.makedirs(config)
        with open(os.path.join(config, "registry.reg"), "w") as hive:
            hive.write("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Fennrake\\Skarn]\n"
                       '"Port"=dword:00000003\n"AutoConnect"=dword:00000001\n\n'
                       "[HKEY_LOCAL_MACHINE\\Software\\Fennrake\\Skarn\\Ports]\n"
                       f'"COM3"="{device}"\n')
        # The desktop's opener, which would start a browser or a mail program: here it notes the link.
        bin_dir = os.path.join(self.dir, "bin")
        os.makedirs(bin_dir)
        opener = os.path.join(bin_dir, "xdg-open")
        with open(opener, "w") as script:
            script.write(f'#!/bin/sh\necho "$1" >> "{self.opened}"\n')
        os.chmod(opener, 0o755)
        env = {k: v for k, v in os.environ.items() if k not in ("BROWSER", "DEFAULT_BROWSER")}
        env.update(XDG_CONFIG_HOME=os.path.join(self.dir, "config"), XDG_CONFIG_DIRS=os.path.join(self.dir, "preset"),
                   XDG_STATE_HOME=os.path.join(self.dir, "state"), PATH=bin_dir + os.pathsep + env["PATH"],
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANGUAGE="en_US", LC_ALL="C.UTF-8")
        self.program = self.start([SKARN], env=env)

    def send(self, record):
        self.reader.stdin.write(record + "\n")
        self.reader.stdin.flush()

    def application(self):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == self.program.pid:
                return app
        return None

    def opened_links(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened) as links:
            return links.read().split()

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(self.dir, ignore_errors=True)


class ScreenReaderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.inserted = []  # (object, text) of each insertion told

        def on_insert(event):
            cls.inserted.append((event.source, event.any_data))

        # Listening before the program starts, as a screen reader already runs when it does.
        cls.listener = Atspi.EventListener.new(on_insert)
        cls.listener.register("object:text-changed:insert")
        cls.session = Session()
        cls.session.start_all()
        cls.app = wait_for(cls.session.application)
        if cls.app is None:
            cls.session.stop()
            raise AssertionError("the program did not appear on the accessibility bus")

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def windows(self):
        return [(node.get_role_name(), node.get_name()) for node in descendants(self.app, 0, 1)]

    def activate_main_window(self):
        """Waits until the main window is the active one, as the user sees it before typing."""
        def active():
            return any(node.get_state_set().contains(Atspi.StateType.ACTIVE) and
                       (node.get_name() or "").startswith("Velkor - Fennrake")
                       for node in descendants(self.app, max_depth=1))
        self.assertTrue(wait_for(active), "the main window is active")

    def test_the_newest_record_is_read_as_it_arrives_and_the_lines_can_be_walked(self):
        area = wait_for(lambda: find(self.app, "text", "Received Data"))
        self.assertIsNotNone(area, "the text area is found by its role and name")
        states = area.get_state_set()
        self.assertTrue(states.contains(Atspi.StateType.MULTI_LINE))
        self.assertFalse(states.contains(Atspi.StateType.EDITABLE))
        records = ["4711", "0815 ABC", "Tag 3"]
        for record in records:
            self.session.send(record)
        told = wait_for(lambda: [text for source, text in self.inserted
                                 if source == area and text.rstrip("\n").endswith("Tag 3")])
        self.assertTrue(told, "the batch with the newest record was told as an insertion")
        text = area.get_text_iface()
        count = Atspi.Text.get_character_count(text)
        self.assertEqual(Atspi.Text.get_caret_offset(text), count, "the caret is after the newest record")
        # The newest line, then walking up line by line as a screen reader's review keys do.
        offset = count
        seen = []
        for _ in records:
            line = Atspi.Text.get_text_at_offset(text, offset, Atspi.TextBoundaryType.LINE_START)
            seen.append(line.content.rstrip("\n"))
            offset = line.start_offset - 1
        self.assertEqual(seen, list(reversed(records)))
        self.assertEqual(Atspi.Text.get_text(text, 0, count).split("\n")[-3:], records)
        # The caret set by the reader moves the view's caret, and words are found within a line.
        start_of_second = count - len("Tag 3") - 1 - len("0815 ABC")
        self.assertTrue(Atspi.Text.set_caret_offset(text, start_of_second))
        self.assertEqual(wait_for(lambda: Atspi.Text.get_caret_offset(text) == start_of_second), True)
        word = Atspi.Text.get_text_at_offset(text, start_of_second, Atspi.TextBoundaryType.WORD_START)
        self.assertEqual(word.content, "0815 ")

    def test_every_field_of_the_sheet_is_read_with_its_label_and_every_arrow_by_name(self):
        expected = {
            "Port": ["Port:", "Baud:", "Parity:", "Data Bits:", "Stop Bits:"],
            "Received Data...": ["Save to file"],
            "Save": ["Terminating character for saved data:"],
            "Read": ["Terminating Character:", "Minimum Character-Count:", "Maximum Character-Count:",
                     "Redundancy:", "Double-Read-Lock (1/10 sec):"],
        }
        arrows = [f"{caption} {step}" for caption in expected["Read"][1:] for step in ("Increase", "Decrease")]
        self.activate_main_window()
        # The settings wait while the program is connected: Action, Disconnect first.
        self.use_action_menu("Disconnect", connected=False)
        alt_key("s")
        sheet = wait_for(lambda: find(self.app, "dialog", "Einstellungen"))
        self.assertIsNotNone(sheet, f"Alt+S opens the settings sheet; windows: {self.windows()}")
        try:
            for tab_name, labels in expected.items():
                tab = find(sheet, "page tab", tab_name, showing=False)
                self.assertIsNotNone(tab, tab_name)
                tab.get_action_iface().do_action(0)
                # The page's fields show once the tab is chosen.
                wait_for(lambda: [label_of(field) for field in self.fields_showing(sheet)] == labels)
                self.assertEqual([label_of(field) for field in self.fields_showing(sheet)], labels, tab_name)
                if tab_name == "Read":
                    named = [node.get_name() for node in descendants(sheet)
                             if node.get_role_name() in ("push button", "button")
                             and node.get_state_set().contains(Atspi.StateType.SHOWING)]
                    self.assertEqual([name for name in named if name in arrows], arrows)
        finally:
            press_key("Escape")
            wait_for(lambda: find(self.app, "dialog", "Einstellungen") is None)
            self.use_action_menu("Connect", connected=True)

    def use_action_menu(self, item_name, connected):
        """Presses an item of the Action menu as a screen reader does, then waits for the main window's
        title to show the connection."""
        item = find(self.app, "menu item", item_name, showing=False)
        self.assertIsNotNone(item, item_name)
        item.get_action_iface().do_action(0)

        def titled():
            return any((node.get_name() or "").startswith("Velkor - Fennrake") and
                       ("Connected" in node.get_name()) == connected for node in descendants(self.app, 0, 1))
        self.assertTrue(wait_for(titled), "connected" if connected else "disconnected")

    @staticmethod
    def fields_showing(sheet):
        """The fields a user can fill in on the page shown, in the order of the page: combo boxes and
        single-line texts (not the text inside a combo box)."""
        fields = []

        def walk(node, in_combo, depth=0):
            if node is None or depth > 30:
                return
            role = node.get_role_name()
            if (role == "combo box" or (role == "text" and not in_combo)) and \
                    node.get_state_set().contains(Atspi.StateType.SHOWING):
                fields.append(node)
            for i in range(node.get_child_count()):
                walk(node.get_child_at_index(i), in_combo or role == "combo box", depth + 1)

        walk(sheet, False)
        return fields

    def test_the_about_links_are_reached_with_tab_and_open_with_enter_or_space(self):
        self.activate_main_window()
        alt_key("i")
        about = wait_for(lambda: find(self.app, "dialog", "About Velkor..."))
        self.assertIsNotNone(about, f"Alt+I opens the About box; windows: {self.windows()}")
        try:
            links = [node for node in descendants(about) if node.get_role_name() == "link"]
            self.assertEqual([link.get_name() for link in links],
                             ["https://www.fennrake.example", "mailto:info@fennrake.example"])

            def focused():
                return next((node for node in descendants(about)
                             if node.get_state_set().contains(Atspi.StateType.FOCUSED)), None)

            self.assertIsNotNone(wait_for(focused))
            for link, key_name in zip(links, ("Return", "space")):
                for _ in range(3):  # OK and the two links take the focus in turn
                    before = focused()
                    if before == link:
                        break
                    press_key("Tab")
                    wait_for(lambda: focused() != before)
                self.assertEqual(focused(), link, f"Tab reaches {link.get_name()}")
                press_key(key_name)
                self.assertTrue(wait_for(lambda: link.get_name() in self.session.opened_links()),
                                f"{key_name} opens {link.get_name()}")
            self.assertEqual(self.session.opened_links(), [link.get_name() for link in links])
            self.assertIsNotNone(find(self.app, "dialog", "About Velkor..."), "the About box stays open")
        finally:
            press_key("Escape")
            wait_for(lambda: find(self.app, "dialog", "About Velkor...") is None)


if __name__ == "__main__":
    if not SKARN or not os.path.exists(BUS_LAUNCHER) or not shutil.which("openbox"):
        print("skipped: the program, at-spi2-core and openbox are needed")
        sys.exit(77)
    sys.argv[1:] = sys.argv[3:]
    unittest.main(verbosity=2)
