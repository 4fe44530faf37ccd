#!/usr/bin/python3
# A player as desktops know them: asks org.freedesktop.ScreenSaver on the session bus to keep the
# screen saver away (Inhibit) and says "inhibited COOKIE" on standard error. SIGUSR1 lets go
# (UnInhibit) and says "released"; SIGTERM ends it, leaving the bus without a word.
import signal
import sys
from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
def call(method, args, reply):
    return bus.call_sync("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                         method, args, GLib.VariantType.new(reply), Gio.DBusCallFlags.NONE, -1, None)
cookie = call("Inhibit", GLib.Variant("(ss)", (sys.argv[1], "playing a video")), "(u)").unpack()[0]
print("inhibited", cookie, file=sys.stderr, flush=True)
def release():
    call("UnInhibit", GLib.Variant("(u)", (cookie,)), "()")
    print("released", file=sys.stderr, flush=True)
    return GLib.SOURCE_CONTINUE
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, release)
GLib.MainLoop().run()
