"""The line tester as a process on a test desktop; what stands behind its
port (the test build of the port library that can stand in for the real
one, a pseudo-terminal for the real one to open); and the reading of its
window."""

import os
import string
import subprocess
import tempfile
import time
import unittest

from harness.desktop import Desktop, wait_for
# The stages import the table's names and the pseudo-terminal from here too.
from harness.modem_lines import LINES, MODEM_LINES, NAME_LABELS, VALUE_LABELS  # noqa: F401
from harness.program import ProgramRun
from harness.pseudo_terminal import PseudoTerminal  # noqa: F401

BINARY = os.environ["COMTEST_BINARY"]
FAKEPORT_LIB_DIR = os.environ["FAKEPORT_LIB_DIR"]
FAKEPORT_CTL = os.environ["FAKEPORT_CTL"]
HERE = os.path.dirname(os.path.abspath(__file__))

MAIN_TITLE = "Test COM portu. Čísla vývodů na CACON 9."
DIALOG_TITLE = "Confirm"
FAILURE_MESSAGE = "Chyba při otevírání seriového portu COM1, program bude ukončen"
# COM1 for runs that must not reach any device.
NO_DEVICE = os.environ["COMTEST_NO_DEVICE"]
# An idle program polling ten times a second uses next to nothing; one that
# spins on a dead device uses a whole core.
IDLE_CPU_SHARE = 0.25


def cycled(pattern):
    """As many items as there are lines, taken from pattern in turn: a list
    for a list, a text for a text."""
    items = [pattern[i % len(pattern)] for i in range(len(LINES))]
    return "".join(items) if isinstance(pattern, str) else items


# A sanitizer build reports what it finds on stderr and, for leaks, in the
# exit status. Suppressed are only allocations the toolkit holds on purpose.
def read_sanitizer_options(path=os.path.join(HERE, "..", "sanitizer-options.env")):
    """The options scripts/test.sh exports too, ${tests_dir} made tests/."""
    tests_dir = os.path.normpath(os.path.join(HERE, ".."))
    with open(path, encoding="utf-8") as options:
        entries = [line.strip().split("=", 1) for line in options if line.strip() and not line.startswith("#")]
    return {name: string.Template(value).substitute(tests_dir=tests_dir) for name, value in entries}


SANITIZER_ENV = read_sanitizer_options()
SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")


class FakePort:
    """The state file of the test build of the port library."""

    def __init__(self, directory):
        self.path = os.path.join(directory, "fakeport-state")
        self.ctl("reset")

    def ctl(self, *arguments):
        return subprocess.run([FAKEPORT_CTL, self.path, *arguments], capture_output=True, text=True,
                              check=True, timeout=30).stdout

    def set(self, **results):
        """Scripts results, e.g. set(CTS=1, RI=-1, OPENCOM=0)."""
        self.ctl(*(f"{name}={value}" for name, value in results.items()))

    def set_lines(self, results):
        """Scripts the results of the lines, in their order."""
        self.set(**dict(zip(LINES, results, strict=True)))

    def state(self):
        return dict(line.split("=", 1) for line in self.ctl().splitlines())

    def calls(self, entry):
        return int(self.state()["calls." + entry])

    def ticks(self):
        """Ticks polled so far: reads of the line each tick reads last."""
        return self.calls(LINES[-1])

    def log(self):
        return self.ctl("log").split()

    def polling(self, ticks=30, close=0.5, timeout=10.0):
        """The polling seen from outside: the rate in ticks a second, and how
        far apart at most the two closest ticks in a row were. It looks for
        at least the given ticks, and on until two of them in a row fall
        within close seconds or the timeout ends it, so that a loaded machine,
        which only makes ticks and looks later for a while, is given the time
        to show them. Each tick lies between the last look that had not seen
        it and the first that had: load can widen the bound but never make it
        too small."""
        looks = []  # (began, ended, ticks seen)
        deadline = time.monotonic() + timeout
        while True:
            began = time.monotonic()
            seen = self.ticks()
            looks.append((began, time.monotonic(), seen))
            enough = seen - looks[0][2] >= ticks and closest_ticks(looks) < close
            if enough or looks[-1][1] > deadline:
                break
            time.sleep(0.005)
        rate = (looks[-1][2] - looks[0][2]) / (looks[-1][1] - looks[0][0])
        return rate, closest_ticks(looks)

    def env(self):
        # The loader's search path wins over the program's own RUNPATH.
        return {"LD_LIBRARY_PATH": FAKEPORT_LIB_DIR, "FAKEPORT_STATE": self.path, "PORT_COM1": NO_DEVICE}


def closest_ticks(looks):
    """How far apart at most the two closest ticks in a row were, from looks
    of (began, ended, ticks seen)."""
    unseen_until, seen_by = {}, {}
    for (began, _, before), (_, ended, after) in zip(looks, looks[1:]):
        for tick in range(before + 1, after + 1):
            unseen_until[tick], seen_by[tick] = began, ended
    return min((seen_by[tick + 1] - unseen_until[tick] for tick in unseen_until if tick + 1 in seen_by),
               default=float("inf"))


class DeviceLink:
    """A link to a device in a directory of its own, as /dev/serial/by-id/
    names an adapter: the same name whichever device stands behind it.
    Tests whose device goes away name it by such a link and take the link
    away too, since the name of a pseudo-terminal that went away is soon
    given to another one, and the port library tries the name again."""

    def __init__(self, target=None):
        self.directory = tempfile.mkdtemp(prefix="comtest-link-")
        self.path = os.path.join(self.directory, "usb-adapter")
        if target:
            self.point_at(target)

    def point_at(self, target):
        """Points the link at target; at nothing for None."""
        fresh = self.path + ".new"
        if target is None:
            if os.path.lexists(self.path):
                os.unlink(self.path)
            return
        os.symlink(target, fresh)
        os.replace(fresh, self.path)

    def remove(self):
        self.point_at(None)
        os.rmdir(self.directory)


class Comtest(ProgramRun):
    """One run of the line tester. port_env maps COM1 (PORT_COM1) or puts the
    test build of the port library in place; one of them is always given."""

    def __init__(self, desktop, port_env, cwd=None):
        assert "PORT_COM1" in port_env, "every run maps COM1 away from the machine's own ports"
        self.desktop = desktop
        super().__init__([BINARY], desktop.env(**SANITIZER_ENV, **port_env), cwd or desktop.scratch)

    def sanitizer_reports(self):
        return [line for line in self.errors().splitlines() if any(r in line for r in SANITIZER_REPORTS)]

    def main_window(self):
        return self.desktop.window_titled(MAIN_TITLE, self.pid)


class Glyphs:
    """What a value label looks like showing "0" and showing "1", taken from
    the running tool itself with known lines of the test build of the port
    library, so that a screenshot can be read back."""

    def __init__(self, desktop, start=None, timeout=20):
        """start(port) starts the program over the test port library (the
        Linux build by default); its window may take timeout seconds."""
        self.desktop = desktop
        start = start or (lambda port: Comtest(desktop, port.env()))
        with tempfile.TemporaryDirectory() as directory:
            port = FakePort(directory)
            with start(port) as tool:
                window = wait_for(lambda: desktop.windows_titled(MAIN_TITLE, pid=tool.pid), "the main window",
                                  timeout)[0]
                self.zero = self._settled(window, port, 0)
                self.one = self._settled(window, port, 1)
                desktop.close_window(window)
                tool.wait()
        if self.zero == self.one:
            raise AssertionError('"0" and "1" look the same')

    def _settled(self, window, port, value):
        port.set_lines(cycled([value]))
        since = port.ticks()
        # Two whole ticks after the change, the labels have been drawn.
        wait_for(lambda: port.ticks() >= since + 3, "the tool to poll")
        crops = self.crops(self.desktop.screenshot(), self.desktop.client_geometry(window))
        if len(set(crops)) != 1:
            raise AssertionError(f"the value labels differ while all lines read {value}")
        return crops[0]

    @staticmethod
    def crops(shot, client):
        x, y = client[0], client[1]
        return [shot.crop(x + left, y + top, width, height) for left, top, width, height in VALUE_LABELS]

    def read(self, shot, client):
        """What the value labels show, e.g. "0110"; "?" for neither glyph."""
        names = {self.zero: "0", self.one: "1"}
        return "".join(names.get(crop, "?") for crop in self.crops(shot, client))

    def shown(self, window):
        return self.read(self.desktop.screenshot(), self.desktop.client_geometry(window))


class DesktopTestCase(unittest.TestCase):
    """Tests that share one desktop of their own, and the pictures of the
    value glyphs taken on it."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop().__enter__()
        try:
            cls.glyphs = Glyphs(cls.desktop)
        except BaseException:
            cls.desktop.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()
