"""The desktop's accessibility bus (AT-SPI), as assistive technology meets
it: a D-Bus session of its own (dbus-run-session) with at-spi2-core's bus
launcher in it, switched on as a screen reader switches it on; and the
reading of a program's windows through it with pyatspi.

Run as a program, it runs one command on a desktop of its own with such a
bus, for tests that look at the toolkit's accessibility from inside:

    accessibility.py COMMAND [ARG...]
"""

import os
import subprocess
import sys
import unittest
import warnings

from harness.desktop import Desktop, wait_for
from harness.started import Started

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


class AccessibilityBus(Started):
    """A session bus of its own for a desktop, with the accessibility bus
    launched in it and assistive technology on. Programs started with env()
    are seen on it; so is this process once it reads (pyatspi), which is why
    there is one such bus a process."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.session = None
        self.launcher_pid = None

    def _start(self):
        # The launcher runs as the session's one program, so the session ends
        # with it. The settings it keeps go to memory: switching assistive
        # technology on here must not switch it on in the user's own settings.
        self.session = subprocess.Popen(
            ["dbus-run-session", "--", "sh", "-c",
             'echo "$$ $DBUS_SESSION_BUS_ADDRESS"; exec "$0" --launch-immediately', BUS_LAUNCHER],
            env=self.desktop.env(GSETTINGS_BACKEND="memory"), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, text=True)
        pid, address = self.session.stdout.readline().split(" ", 1)
        self.launcher_pid, self.address = int(pid), address.strip()
        self.gdbus("wait", "--session", "--timeout", "30", "org.a11y.Bus")
        # What a screen reader does when it starts.
        self.gdbus("call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method",
                   "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled", "<true>")

    def gdbus(self, *arguments):
        done = subprocess.run(["gdbus", *arguments], env=self.desktop.env(**self.env()), stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            raise AssertionError(f"gdbus {' '.join(arguments)}: {done.stderr.strip()}")
        return done.stdout

    def env(self):
        """What a program needs to be seen on this bus."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def read_from_here(self):
        """Points this process's reader (pyatspi) at this bus, through the
        session as every client finds it; call before importing pyatspi.
        Programs started from here then get the session too."""
        os.environ.update(self.env())

    def close(self):
        if self.launcher_pid is not None:
            try:
                os.kill(self.launcher_pid, 15)
            except ProcessLookupError:
                pass
            self.launcher_pid = None
        if self.session is not None:
            try:
                self.session.wait(10)
            except subprocess.TimeoutExpired:
                self.session.kill()
                self.session.wait()
            self.session.stdout.close()
            self.session = None


# Reading, as assistive technology reads ---------------------------------------

def atspi():
    # pyatspi calls what its own library has since deprecated, and says so
    # at every call.
    warnings.filterwarnings("ignore", category=DeprecationWarning, module=r"pyatspi\.")
    warnings.filterwarnings("ignore", category=ImportWarning)
    import pyatspi  # pylint: disable=import-outside-toplevel
    return pyatspi


def application(pid, timeout=20.0):
    """The accessible application of process pid, once it is on the bus."""
    def find():
        desktop = atspi().Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:  # an application that has just gone
                continue
        return None
    return wait_for(find, f"process {pid} on the accessibility bus", timeout)


def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def extents(accessible):
    """(x, y, width, height) on the screen."""
    box = accessible.queryComponent().getExtents(atspi().DESKTOP_COORDS)
    return (box.x, box.y, box.width, box.height)


def states(accessible):
    return {atspi().stateToString(state) for state in accessible.getState().getStates()}


def key_bindings(accessible):
    """The actions of an accessible and the keys bound to them."""
    try:
        action = accessible.queryAction()
    except NotImplementedError:
        return {}
    return {action.getName(i): action.getKeyBinding(i) for i in range(action.nActions)}


def descendants(accessible):
    for child in children(accessible):
        yield child
        yield from descendants(child)


def tree(accessible, depth=0):
    """The tree below accessible as lines of text: role, name, place and
    size on the screen, and the key bindings of whatever can be pressed."""
    line = f"{'  ' * depth}{accessible.getRoleName()} '{accessible.name}'"
    try:
        line += " at {},{} {}x{}".format(*extents(accessible))
    except NotImplementedError:
        pass
    bindings = {name: keys for name, keys in key_bindings(accessible).items() if keys}
    if bindings:
        line += " keys " + ", ".join(f"{name}={keys}" for name, keys in bindings.items())
    lines = [line]
    for child in children(accessible):
        lines += tree(child, depth + 1)
    return lines


class NameChanges:
    """The name changes the bus carries, as a screen reader hears of them:
    (accessible, new name), in order."""

    EVENT = "object:property-change:accessible-name"

    def __init__(self):
        self.seen = []
        atspi().Registry.registerEventListener(self._heard, self.EVENT)

    def _heard(self, event):
        # The toolkit sends the accessible itself rather than its new name,
        # so the name is read from it, as a screen reader reads it.
        self.seen.append((event.source, event.source.name))

    def pump(self):
        """Delivers what has arrived; returns what has been seen so far."""
        from gi.repository import GLib  # pylint: disable=import-outside-toplevel
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass
        return self.seen

    def close(self):
        atspi().Registry.deregisterEventListener(self._heard, self.EVENT)


class ScreenReaderTestCase(unittest.TestCase):
    """Tests that share one desktop of their own with an accessibility bus,
    read from this process, and a listener for changed names on it from the
    start, as a screen reader that is already running (changes)."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop().__enter__()
        try:
            cls.bus = AccessibilityBus(cls.desktop).__enter__()
            cls.bus.read_from_here()
            cls.changes = NameChanges()
        except BaseException:
            cls.desktop.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.changes.close()
        cls.bus.close()
        cls.desktop.close()


def main(command):
    with Desktop() as desktop, AccessibilityBus(desktop) as bus:
        # The toolkit's own platform for X, where its bridge to the bus is.
        env = desktop.env(**bus.env())
        return subprocess.run(command, env=env, stdin=subprocess.DEVNULL).returncode


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
