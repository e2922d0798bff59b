#!/usr/bin/env python3
"""A Wayland-native GTK window for the sway end-to-end tests: one text field,
the application Quick Pick pastes into. It reports on stdout, as JSON lines,
the field's text ({"text": ...}) and whether it has the focus
({"focus": true}). Run with GDK_BACKEND=wayland; it ends when stdin closes."""
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def say(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()


window = Gtk.Window(title="lirra-target")
entry = Gtk.Entry()
window.add(entry)
window.set_default_size(600, 80)
window.connect("destroy", Gtk.main_quit)
entry.connect("changed", lambda e: say({"text": e.get_text()}))
window.connect("focus-in-event", lambda *_: say({"focus": True}) or False)
window.connect("focus-out-event", lambda *_: say({"focus": False}) or False)


def on_stdin(source, _condition):
    if not source.readline():
        Gtk.main_quit()
        return False
    return True


GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_stdin)
window.show_all()
Gtk.main()
