#!/usr/bin/python3
"""A stand-in for the desktop portal's Settings interface, on the session bus
named in DBUS_SESSION_BUS_ADDRESS, so that a test can play the desktop whose
colour-scheme preference changes while the program runs.

  fake_portal.py <color-scheme>   (0 no preference, 1 dark, 2 light)

Prints "ready" once it owns the portal's name; each number then read from
stdin becomes the new preference, announced with SettingChanged as the
desktop's portal does.
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
GROUP = "org.freedesktop.appearance"
KEY = "color-scheme"


class NotFound(dbus.exceptions.DBusException):
    _dbus_error_name = "org.freedesktop.portal.Error.NotFound"


class Settings(dbus.service.Object):
    def __init__(self, bus, scheme):
        super().__init__(bus, PATH)
        self.scheme = scheme

    def value(self, group, key, level):
        if (group, key) != (GROUP, KEY):
            raise NotFound("Requested setting not found")
        return dbus.UInt32(self.scheme, variant_level=level)

    # The portal's first method answers the value inside one variant more.
    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def Read(self, group, key):
        return self.value(group, key, 2)

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def ReadOne(self, group, key):
        return self.value(group, key, 1)

    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, group, key, value):
        pass

    def change(self, scheme):
        self.scheme = scheme
        self.SettingChanged(GROUP, KEY, dbus.UInt32(scheme, variant_level=1))


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    settings = Settings(bus, int(sys.argv[1]))
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    loop = GLib.MainLoop()

    def on_input(stream, _condition):
        line = stream.readline()
        if not line:
            loop.quit()
            return False
        settings.change(int(line))
        print("changed", flush=True)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    print("ready", flush=True)
    loop.run()
    del name


if __name__ == "__main__":
    main()
