"""Listens on the accessibility bus as a screen reader listens for what to
announce: each accessible whose name changes, whose new name it then reads.
Prints the time of each change (seconds since the epoch) and the name, one
a line, until it is stopped (SIGTERM or SIGINT).

    DBUS_SESSION_BUS_ADDRESS=... name-change-listener.py
"""

import signal
import sys
import time
import warnings

# pyatspi calls what its own library has since deprecated, and says so at
# every call.
warnings.filterwarnings("ignore")

import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402


def heard(event):
    # The toolkit sends the accessible rather than its new name: a screen
    # reader asks it for the name it then says.
    print(f"{time.time():.6f} {event.source.name}", flush=True)


def main():
    pyatspi.Registry.registerEventListener(heard, "object:property-change:accessible-name")
    for number in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, number, pyatspi.Registry.stop)
    print("listening", file=sys.stderr, flush=True)
    pyatspi.Registry.start(gil=False)


if __name__ == "__main__":
    main()
