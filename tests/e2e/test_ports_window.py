"""The COM ports window as a user meets it: on a desktop of the test's own,
driven from outside by the keyboard (xdotool, through XTEST), and read
through the accessibility bus as a screen reader reads it, in a machine of
the test's own (harness.stand_in_adapters) where USB serial adapters are
plugged in and pulled: rows that come and go, told as they do; an adapter
made COM1 by its by-id name, which the line tester then opens, and taken
out again; a port on another machine added and a malformed one refused;
two windows and a comtest-ports set at once losing no entry; a device the
user may not open."""

import fcntl
import os
import socket
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from accessibility import ScreenReaderTestCase, application, atspi, descendants, extents
from harness import own_mounts, stand_in_adapters
from harness.desktop import Desktop, Image, keep, wait_for
from harness.line_tester import BINARY as COMTEST_BINARY, MAIN_TITLE, SANITIZER_ENV, SANITIZER_REPORTS
from harness.ports_window import CZECH_TITLE, MAP_HEADER, PORTS_BINARY, TITLE, PortsWindow, read_map, user_map
from harness.program import descriptors_of, environment_of

# Made inside the namespace: the scratch folder of the machine of the test's own.
PLACE = None
HEADERS = ["Port", "Named in", "Device", "State", "Fix", "Maker", "Product", "Serial number", "By-id name", "USB ID"]
CZECH_HEADERS = ["Port", "Určen v", "Zařízení", "Stav", "Náprava", "Výrobce", "Výrobek", "Sériové číslo",
                 "Název by-id", "USB ID"]
TRANSLATION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "ports-window",
                           "translations", "comtest-ports-window_cs.ts")
# Beside each button at 192 dpi, what rounding may take or give of twice its size at 96.
SLACK = 4
# What the listing says of a device that the user may not open, and its fix.
NO_ACCESS = (r"^no access\b", r"\bsudo adduser nobody dialout\b")


class PortsWindowTest(ScreenReaderTestCase):

    def setUp(self):
        self.config = tempfile.mkdtemp(dir=PLACE)
        self.adapter = stand_in_adapters.Adapter(0)
        self.addCleanup(self.adapter.pull)

    def start(self, **env):
        # The line tester of this build on the PATH, as the one installed beside it.
        path = os.path.dirname(COMTEST_BINARY) + os.pathsep + os.environ["PATH"]
        window = PortsWindow(self.desktop, self.config, **self.bus.env(), **SANITIZER_ENV, PATH=path, **env)
        self.addCleanup(window.__exit__)
        return window

    def close(self, window):
        """Closes it as the window manager does; it ends with status 0 and
        no sanitizer's report."""
        self.desktop.close_window(window.window())
        self.assertEqual(window.wait(), 0)
        self.assertEqual([line for line in window.errors().splitlines() if any(r in line for r in SANITIZER_REPORTS)],
                         [])

    def type(self, window, text, title=TITLE):
        """Types text into the window of that title as from the keyboard."""
        self.desktop.type(window.window(title), text)

    def key(self, window, keys, title=TITLE):
        self.desktop.key(window.window(title), keys)

    def shoot(self, window, name):
        """Keeps what the window shows, for a person to look at (keep)."""
        x, y, width, height = self.desktop.client_geometry(window)
        keep(Image(self.desktop.screenshot().picture.crop((x, y, x + width, y + height))), name)

    # Read as a screen reader reads it ---------------------------------------

    def table(self, window):
        app = application(window.pid)
        return wait_for(lambda: next((each for each in descendants(app) if each.getRole() == atspi().ROLE_TABLE), None),
                        "the table on the bus")

    def headers(self, table):
        cells = table.queryTable()
        return [cells.getColumnDescription(column) for column in range(cells.nColumns)]

    def rows(self, table):
        """Each row as a dictionary of its cells by their column's header;
        None when a row went while it was read."""
        cells = table.queryTable()
        headers = self.headers(table)
        read = [[cells.getAccessibleAt(row, column) for column in range(cells.nColumns)] for row in range(cells.nRows)]
        if any(cell is None for row in read for cell in row):
            return None
        return [{headers[column]: cell.name for column, cell in enumerate(row)} for row in read]

    def row_where(self, table, **cells):
        """The one row whose cells read as given, once there is one."""
        def found():
            rows = [row for row in self.rows(table) or [] if all(row[h.replace("_", " ")] == v for h, v in cells.items())]
            return rows[0] if len(rows) == 1 else None
        return wait_for(found, f"a row of {cells}")

    def told_since(self, count):
        """What the window's status line has told since count name changes."""
        return [name for source, name in self.changes.pump()[count:]
                if source.getRole() in (atspi().ROLE_LABEL, atspi().ROLE_STATUS_BAR) and name]

    # The tests ----------------------------------------------------------------

    def test_rows_of_adapters_that_come_and_go_are_read_by_their_headers_and_told(self):
        window = self.start()
        table = self.table(window)
        self.assertEqual(self.headers(table), HEADERS)
        wait_for(lambda: self.rows(table) == [], "an empty table: no serial device in this machine")
        heard = len(self.changes.pump())

        self.adapter.plug()
        row = self.row_where(table, Device=self.adapter.node)
        self.assertEqual(row, {"Port": "", "Named in": "", "Device": self.adapter.node, "State": "free", "Fix": "",
                               "Maker": "FTDI", "Product": "FT232R USB UART", "Serial number": "A10K3XYZ",
                               "By-id name": self.adapter.by_id, "USB ID": "0403:6001"})
        new = f"New: {self.adapter.node} (FTDI FT232R USB UART)"
        wait_for(lambda: new in self.told_since(heard), f'"{new}" told')
        # A cell read with its column's header, as a screen reader reads it.
        cells = table.queryTable()
        self.assertEqual([cells.getColumnHeader(column).name for column in range(cells.nColumns)], HEADERS)

        heard = len(self.changes.pump())
        self.adapter.pull()
        wait_for(lambda: self.rows(table) == [], "the row gone")
        gone = f"Gone: {self.adapter.node} (FTDI FT232R USB UART)"
        wait_for(lambda: gone in self.told_since(heard), f'"{gone}" told')
        self.close(window)

    def test_an_adapter_made_com1_is_what_the_line_tester_opens_and_is_taken_out_again(self):
        self.adapter.plug()
        window = self.start()
        table = self.table(window)
        self.row_where(table, Device=self.adapter.node)
        self.shoot(window.window(), "walk-1-adapter-free")
        self.key(window, "alt+1")
        wait_for(lambda: read_map(self.config) == f"{MAP_HEADER}COM1={self.adapter.by_id}\n", "COM1 in the user's map")
        row = self.row_where(table, Port="COM1")
        self.shoot(window.window(), "walk-2-adapter-made-com1")
        # The device by the link the map names it by.
        self.assertEqual((row["Named in"], row["Device"], row["By-id name"]), ("user map", self.adapter.node, self.adapter.by_id))

        # Started from the window on COM1 as the map names it, as from its menu entry.
        self.key(window, "alt+s")
        tool_window = self.desktop.window_titled(MAIN_TITLE)
        tool = int(self.desktop.property(tool_window, "_NET_WM_PID"))
        self.assertNotIn("PORT_COM1", environment_of(tool))
        wait_for(lambda: self.adapter.node in descriptors_of(tool), "the line tester holding the adapter")
        self.row_where(table, Port="COM1", State=f"in use by PID {tool} (comtest)")
        # Beside that fix, nothing of logging in again, which only a change of groups needs.
        labels = [each.name for each in descendants(application(window.pid))
                  if each.getRole() == atspi().ROLE_LABEL and each.name]
        self.assertIn("Copy the fix with Ctrl+C.", labels)
        self.assertEqual([name for name in labels if "log out" in name], [])
        self.shoot(tool_window, "walk-3-line-tester-on-com1")
        self.shoot(window.window(), "walk-4-com1-in-use")
        self.desktop.close_window(tool_window)
        wait_for(lambda: not os.path.exists(f"/proc/{tool}"), "the line tester's end")
        self.row_where(table, Port="COM1", State="free")

        self.key(window, "alt+t")
        wait_for(lambda: read_map(self.config) == MAP_HEADER, "COM1 out of the user's map")
        self.row_where(table, Port="", Device=self.adapter.node)
        self.close(window)

    def test_a_port_on_another_machine_is_added_and_a_malformed_one_refused(self):
        with socket.socket() as server:
            # A server that would see any connection: a connection opens the port.
            server.bind(("127.0.0.1", 0))
            server.listen(8)
            server.setblocking(False)
            url = f"rfc2217://127.0.0.1:{server.getsockname()[1]}"
            window = self.start()
            table = self.table(window)
            self.key(window, "alt+n")
            dialog = "Add a network port"
            self.key(window, "ctrl+a", dialog)
            self.type(window, "rfc2217://lab-pi", dialog)
            self.key(window, "Return", dialog)
            message = wait_for(lambda: [each.name for each in descendants(application(window.pid))
                                        if each.getRole() == atspi().ROLE_LABEL and "rfc2217://HOST:PORT" in each.name],
                               "the refusal's reason")
            self.assertIn('"rfc2217://lab-pi" is not rfc2217://HOST:PORT: no port', message[0])
            self.assertIsNone(read_map(self.config))
            self.desktop.x("xdotool", "key", "Return")
            self.key(window, "ctrl+a", dialog)
            self.type(window, url, dialog)
            self.key(window, "Return", dialog)
            wait_for(lambda: read_map(self.config) == f"{MAP_HEADER}COM1={url}\n", "the network port in the map")
            self.row_where(table, Port="COM1", Device=url, State="network")
            with self.assertRaises(BlockingIOError):
                server.accept()
            self.close(window)

    def test_two_windows_and_the_command_at_once_lose_no_entry(self):
        self.adapter.plug()
        windows = [self.start(), self.start()]
        for window, port in zip(windows, ("3", "4")):
            self.row_where(self.table(window), Device=self.adapter.node)
            self.key(window, "alt+o")
            self.key(window, "ctrl+a", "Use as a COM port")
            self.type(window, port, "Use as a COM port")
        # Each waits for the map's lock, held here, and writes once it is let go.
        os.makedirs(os.path.dirname(user_map(self.config)))
        with open(user_map(self.config) + ".lock", "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            for window in windows:
                self.key(window, "Return", "Use as a COM port")
            command = subprocess.Popen([PORTS_BINARY, "set", "COM6", self.adapter.node],
                                       env=dict(os.environ, XDG_CONFIG_HOME=self.config), stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, text=True)
            fcntl.flock(lock, fcntl.LOCK_UN)
        self.assertEqual(command.communicate(timeout=60)[0], f"COM6={self.adapter.by_id} in {user_map(self.config)}\n")
        wanted = sorted(f"COM{n}={self.adapter.by_id}\n" for n in (3, 4, 6))
        wait_for(lambda: sorted((read_map(self.config) or "").splitlines(keepends=True)[1:]) == wanted,
                 "all three entries in the map")
        for window in windows:
            for port in ("COM3", "COM4", "COM6"):
                self.row_where(self.table(window), Port=port, Named_in="user map")
            self.close(window)

    def test_in_czech_at_96_and_192_dpi_every_text_is_translated_and_whole(self):
        self.adapter.plug()
        english = english_texts()
        buttons, inside = {}, {}
        with Desktop(screen=(2560, 1600)) as desktop:
            for dpi in (96, 192):
                resources = os.path.join(desktop.scratch, "resources")
                with open(resources, "w") as text:
                    text.write(f"Xft.dpi: {dpi}\n")
                desktop.x("xrdb", "-merge", resources)
                window = PortsWindow(desktop, self.config, lang="cs_CZ.UTF-8", **self.bus.env(), **SANITIZER_ENV)
                self.addCleanup(window.__exit__)
                shown = window.window(CZECH_TITLE)
                table = self.table(window)
                self.row_where(table, Zařízení=self.adapter.node)
                self.assertEqual(self.headers(table), CZECH_HEADERS)
                names = [each.name for each in descendants(application(window.pid)) if each.name]
                self.assertEqual([name for name in names if name.replace("&", "") in english], [], "English texts")
                self.assertIn("volný", names)
                buttons[dpi] = {each.name: extents(each) for each in descendants(application(window.pid))
                                if each.getRole() == atspi().ROLE_PUSH_BUTTON}
                shot = desktop.screenshot()
                x, y, width, height = inside[dpi] = desktop.client_geometry(shown)
                keep(Image(shot.picture.crop((x, y, x + width, y + height))), f"ports-window-cs-{dpi}dpi")
                desktop.close_window(shown)
                self.assertEqual(window.wait(), 0)
        # Laid out at 192 dpi as at 96 (the bus gives the toolkit's pixels,
        # twice the screen's there), on the screen twice the size: a text that
        # fits at 96 dpi, as the unit test checks, fits at 192.
        self.assertEqual(sorted(buttons[192]), sorted(buttons[96]))
        for name, (_, _, width, height) in buttons[96].items():
            found = buttons[192][name][2:]
            self.assertTrue(all(abs(f - w) <= SLACK for f, w in zip(found, (width, height))),
                            f"{name}: {found} at 192 dpi, {(width, height)} at 96")
        self.assertTrue(all(abs(f - 2 * w) <= 2 * SLACK for f, w in zip(inside[192][2:], inside[96][2:])),
                        f"the window's inside is {inside[192][2:]} at 192 dpi, {inside[96][2:]} at 96")

    def test_a_device_the_user_may_not_open_shows_its_cause_and_fix(self):
        state, fix = NO_ACCESS
        dialout = 20
        self.adapter.plug(mode=0o660, group=dialout)
        os.chown(self.config, 65534, 65534)
        # Not root, who may open everything; nor on the accessibility bus, which is root's.
        window = PortsWindow(self.desktop, self.config, prefix=lambda argv: ["setpriv", "--reuid=65534", "--regid=65534",
                                                                               "--clear-groups", *argv],
                             HOME=self.config, **SANITIZER_ENV)
        self.addCleanup(window.__exit__)
        self.key(window, "ctrl+c")
        copied = wait_for(self.desktop.clipboard, "the row copied")
        cells = dict(zip(HEADERS, copied.split("\t")))
        self.assertRegex(cells["State"], state)
        self.assertRegex(cells["Fix"], fix)
        # The fix, as a field of its own: selected and copied from the keyboard.
        self.key(window, "alt+i")
        self.key(window, "ctrl+a")
        self.key(window, "ctrl+c")
        wait_for(lambda: self.desktop.clipboard() == cells["Fix"], "the fix copied from its field")
        self.close(window)


def english_texts():
    """The window's English texts that read otherwise in Czech, from its
    translation source, without their access keys' &."""
    found = set()
    for message in ElementTree.parse(TRANSLATION).iter("message"):
        source, translation = message.findtext("source"), message.find("translation")
        if translation.text and translation.text != source:
            found.add(source.replace("&", ""))
    return found


if __name__ == "__main__":
    stand_in_adapters.enter(__file__)
    PLACE = stand_in_adapters.make_machine()
    try:
        unittest.main()
    finally:
        own_mounts.leave(PLACE)
