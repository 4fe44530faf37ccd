#!/usr/bin/python3
# A key typed on mutter's seat, as a user at the keyboard would: mutter's remote desktop interface
# (a virtual keyboard of the session bus's mutter) presses and releases the X keysym given in hex
# (default: the letter a), then says "typed" on standard error and keeps the keyboard until it is
# ended: a headless mutter has no input devices of its own, and a seat whose keyboard goes away
# takes the keyboard focus from every window.
import sys
from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
def call(path, interface, method, args=None, reply="()"):
    return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method, args,
                         GLib.VariantType.new(reply), Gio.DBusCallFlags.NONE, -1, None).unpack()
session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession", None, "(o)")[0]
interface = "org.gnome.Mutter.RemoteDesktop.Session"
call(session, interface, "Start")
keysym = int(sys.argv[1], 16) if len(sys.argv) > 1 else 0x61
for pressed in (True, False):
    call(session, interface, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, pressed)))
print("typed", file=sys.stderr, flush=True)
GLib.MainLoop().run()
