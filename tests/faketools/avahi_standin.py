#!/usr/bin/python3
"""A stand-in for the service discovery daemon on a private system bus: it owns the daemon's bus
name and answers what its client library asks (the version, the state, a service browser), then
announces, for each service type, the services named on the command line as "type=name" and says
it has told all it knows. Run by the computer list's test with the Debian python3 (dbus, gi)."""
import os
import sys

import dbus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME, SERVER = "org.freedesktop.Avahi", "org.freedesktop.Avahi.Server"
BROWSER = "org.freedesktop.Avahi.ServiceBrowser"
SERVICES = [arg.split("=", 1) for arg in sys.argv[2:]]


class Browser(dbus.service.Object):
    """As the daemon does, its signals go to the client that made it alone."""

    def __init__(self, bus, path, service_type, client):
        super().__init__(bus, path)
        self.bus, self.path, self.service_type, self.client = bus, path, service_type, client
        GLib.timeout_add(50, self.announce)

    def signal(self, member, signature="", *args):
        message = dbus.lowlevel.SignalMessage(self.path, BROWSER, member)
        message.set_destination(self.client)
        if signature:
            message.append(*args, signature=signature)
        self.bus.send_message(message)

    def announce(self):
        for kind, name in SERVICES:
            if kind == self.service_type:
                self.signal("ItemNew", "iisssu", 1, 0, name, kind, "local", 0)
        self.signal("AllForNow")
        return False

    @dbus.service.method(BROWSER)
    def Free(self):
        self.remove_from_connection()


class Server(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/")
        self.bus = bus
        self.count = 0

    # No GetAPIVersion: the library then asks for the version string of the oldest daemon it knows.
    @dbus.service.method(SERVER, out_signature="s")
    def GetVersionString(self):
        return "avahi 0.6"

    @dbus.service.method(SERVER, out_signature="i")
    def GetState(self):
        return 2  # running

    @dbus.service.method(SERVER, in_signature="iissu", out_signature="o", sender_keyword="sender")
    def ServiceBrowserNew(self, interface, protocol, service_type, domain, flags, sender=None):
        self.count += 1
        path = "/Client1/ServiceBrowser%d" % self.count
        Browser(self.bus, path, service_type, sender)
        return dbus.ObjectPath(path)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    name = dbus.service.BusName(NAME, bus)
    server = Server(bus)
    print("ready %d" % os.getpid(), flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
