#!/usr/bin/env python3
"""A Wayland-native GTK window for the sway end-to-end tests.

It shows one text field (the application Quick Pick pastes into) and reports
its text on stdout as JSON lines: {"text": ...}. Commands on stdin, one per
line, as JSON:
  {"copy": {"text/plain;charset=utf-8": "…", "x-kde-passwordManagerHint": "secret"}}
      puts those formats on the clipboard at once, as a password manager does
  {"focus": true}  asks for the keyboard focus
Run with GDK_BACKEND=wayland.
"""
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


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

held = {}


def get_data(_clipboard, selection, _info, formats):
    target = selection.get_target().name()
    if target in formats:
        selection.set(selection.get_target(), 8, formats[target].encode())


def copy(formats):
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
    targets = [Gtk.TargetEntry.new(name, 0, i) for i, name in enumerate(formats)]
    held["formats"] = formats  # kept alive while the clipboard is ours
    ok = clipboard.set_with_data(targets, get_data, None, formats)
    say({"copied": bool(ok)})


def on_line(source, _condition):
    line = source.readline()
    if not line:
        Gtk.main_quit()
        return False
    command = json.loads(line)
    if "copy" in command:
        copy(command["copy"])
    if command.get("focus"):
        window.present()
    return True


GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_line)
window.show_all()
say({"ready": True})
Gtk.main()
