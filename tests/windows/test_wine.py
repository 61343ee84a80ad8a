"""The Windows release, unpacked from its zip, under Wine on an X server with
a window manager, driven from outside as the Linux tests drive the Linux
build: its window, what the labels show, the failure message, closing, a
device that goes away, COM1 standing for another port as comtest-ports.exe
writes it in the user's map (also a port on an RFC 2217 server on this
machine's 127.0.0.1), the COM ports window listing Wine's ports and making
one of them COM1, and port.dll called by a program written in C.

All of it shares one Wine prefix; COM1 is mapped in turn to a
pseudo-terminal and to a path that does not exist (see wine.py). A test
build of port.dll, put beside a copy of the program, scripts the lines."""

import glob
import json
import os
import queue
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest
import zipfile

from harness.desktop import SCREEN, Desktop, wait_for
from harness.icon_file import ICON_FILE, icon_argb
from harness.network_servers import PyserialServer
from harness.ports_window import TITLE as PORTS_WINDOW_TITLE
from harness.line_tester import (DIALOG_TITLE, IDLE_CPU_SHARE, LINES, MAIN_TITLE, NAME_LABELS, VALUE_LABELS, DeviceLink, FakePort,
                                 Glyphs, PseudoTerminal, cycled)
from windows_build import FAKE_PORT_DLL, PORT_CALLER, RELEASE_ZIP, WIN32_QUERY
from wine import NOWHERE, ExitCode, WinePrefix, WineProgram, processes_of, windows_path

# Windows' own place and size of the main window, frame included.
MAIN_WINDOW_RECT = (192, 124, 192 + 571, 124 + 314)
# The resize border Qt takes for unseen below a window, as Windows 10 and
# later keep it; Wine draws none.
UNSEEN_BORDER = 4
FAILURE_MESSAGE = "Chyba při otevírání seriového portu COM1, program bude ukončen"
# What a Windows message box puts on the clipboard for Ctrl+C: its title,
# its text and its buttons.
SEPARATOR = "---------------------------\n"
FAILURE_DIALOG_COPY = (SEPARATOR + DIALOG_TITLE + "\n" + SEPARATOR + FAILURE_MESSAGE + "\n" + SEPARATOR
                       + "&Yes   \n" + SEPARATOR)


def holders(path, pids):
    """Which of pids hold a descriptor on path (also once the path is gone)."""
    found = set()
    for pid in pids:
        for fd in glob.glob(f"/proc/{pid}/fd/*"):
            try:
                target = os.readlink(fd)
            except OSError:
                continue
            if target == path or target.startswith(path + " (deleted)"):
                found.add(pid)
    return found


def wine_processes(prefix_path):
    """The processes of this prefix: the server and every program in it."""
    return {str(pid) for pid in processes_of(prefix_path)}


class WindowsReleaseUnderWineTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="comtest-wine-")
        cls.desktop = Desktop().__enter__()
        try:
            with zipfile.ZipFile(RELEASE_ZIP) as release:
                release.extractall(os.path.join(cls.scratch, "release"))
            cls.release = glob.glob(os.path.join(cls.scratch, "release", "*"))[0]
            # The release's files beside the test port.dll, and beside the C
            # caller, each in a folder of its own: Windows loads a DLL from
            # the program's folder first.
            cls.fake = cls.folder("fake", port_dll=FAKE_PORT_DLL)
            cls.calling = cls.folder("calling", extra=[PORT_CALLER, WIN32_QUERY])
            cls.calling_fake = cls.folder("calling-fake", port_dll=FAKE_PORT_DLL, extra=[PORT_CALLER])
            started = time.monotonic()
            cls.prefix = WinePrefix(cls.desktop, cls.scratch)
            cls.prefix.create(NOWHERE + "/COM1")
            print(f"Wine prefix made in {time.monotonic() - started:.1f} s")
            # The pictures of "0" and "1" as the Windows build draws them, from
            # a run over the test port.dll; a Wine program's first window is slow.
            cls.glyphs = Glyphs(cls.desktop, cls.start_fake, timeout=120)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "prefix", None):
            cls.prefix.close()
        cls.desktop.close()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    @classmethod
    def folder(cls, name, port_dll=None, extra=()):
        folder = os.path.join(cls.scratch, name)
        os.mkdir(folder)
        for entry in os.listdir(cls.release):
            if not (port_dll and entry == "port.dll"):
                os.symlink(os.path.join(cls.release, entry), os.path.join(folder, entry))
        for path in ([port_dll] if port_dll else []) + list(extra):
            shutil.copy(path, folder)
        return folder

    @classmethod
    def start_fake(cls, port, program="comtest.exe", *arguments):
        return WineProgram(cls.prefix, os.path.join(cls.fake, program), *arguments,
                           env={"FAKEPORT_STATE": windows_path(port.path)})

    def start(self, folder, program="comtest.exe", *arguments, env=None):
        tool = WineProgram(self.prefix, os.path.join(folder, program), *arguments, env=env)
        self.addCleanup(tool.__exit__)
        return tool

    def main_window(self, tool):
        return wait_for(lambda: self.desktop.windows_titled(MAIN_TITLE, pid=tool.pid), "the main window", 60)[0]

    def ports_window(self, program):
        """The COM ports window of the program, once it shows."""
        return wait_for(lambda: self.desktop.windows_titled(PORTS_WINDOW_TITLE, pid=program.pid),
                        "the COM ports window", 120)[0]

    def probe(self, *arguments):
        done = self.prefix.run(os.path.join(self.calling, "win32-query.exe"), *arguments, check=False)
        return done.returncode, done.stdout

    def windows_rects(self, title):
        """Windows' own rectangles of the window: {"window": (l, t, r, b), "client": ...}."""
        status, output = self.probe("window", title)
        self.assertEqual(status, 0, f'Windows has no window titled "{title}"')
        return {fields[0]: tuple(int(v) for v in fields[1:]) for fields in (line.split() for line in output.splitlines())}

    def nearest_icon(self, shot, client, background, kind):
        """How near the system's stock icon of a message of kind comes to
        what the client area shows anywhere in its left part: the mean
        difference of a channel, the icon blended over the background."""
        status, output = self.probe("icon", kind)
        self.assertEqual(status, 0)
        icon = [[int(v, 16) for v in line.split()] for line in output.splitlines()]

        def difference(dx, dy, step=1):
            total = count = 0
            for y in range(0, len(icon), step):
                for x in range(0, len(icon[y]), step):
                    argb, pixel = icon[y][x], shot.pixel(client[0] + dx + x, client[1] + dy + y)
                    alpha = argb >> 24
                    for channel, shift in enumerate((16, 8, 0)):
                        over = ((argb >> shift) & 0xFF) + (255 - alpha) * background[channel] // 255
                        total += abs(over - pixel[channel])
                        count += 1
            return total / count

        _, x, y = min((difference(dx, dy, 4), dx, dy) for dy in range(0, client[3] - 32) for dx in range(0, 80))
        return min(difference(dx, dy) for dy in range(max(0, y - 3), y + 4) for dx in range(max(0, x - 3), x + 4))

    def user_map(self):
        """Where the user's port map is in the prefix; taken away when the test ends."""
        path = glob.glob(os.path.join(self.prefix.path, "drive_c", "users", "*", "AppData", "Local"))[0] \
            + "/comtest/ports.conf"
        self.addCleanup(lambda: os.path.exists(path) and os.unlink(path))
        return path

    def pseudo_terminal(self):
        pty = PseudoTerminal()
        self.addCleanup(pty.hang_up)
        self.prefix.map_com1(pty.path)
        return pty

    def fake_port(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        return FakePort(directory.name)

    def test_window_title_place_size_icon_and_what_the_labels_show_on_a_pseudo_terminal(self):
        pty = self.pseudo_terminal()
        tool = self.start(self.release)
        window = self.main_window(tool)
        self.assertEqual(self.desktop.title(window), MAIN_TITLE)
        # Place and outer size as Windows has them, frame included but for
        # the resize borders that Windows 10 and later leave unseen (on this
        # screen the window manager draws the frame, as Wine lets it); the
        # client area is where Wine shows it.
        try:
            wait_for(lambda: self.windows_rects(MAIN_TITLE)["visible"] == MAIN_WINDOW_RECT, "the place and size", 10)
        except AssertionError:
            pass
        rects = self.windows_rects(MAIN_TITLE)
        self.assertEqual(rects["visible"], MAIN_WINDOW_RECT)
        left, top, right, bottom = rects["client"]
        self.assertEqual(self.desktop.client_geometry(window), (left, top, right - left, bottom - top))

        # The icon of the window and the taskbar is the program's own, from
        # its icon resource: the Qt for Windows cannot read .ico files.
        values = [int(v) for v in self.desktop.property(window, "_NET_WM_ICON", "32c").split(",")]
        width, height, argb = icon_argb(ICON_FILE)
        self.assertEqual(values[:2], [width, height], "the 32 x 32 icon first")
        shown = [value if value >> 24 == 0xFF else 0 for value in values[2:2 + width * height]]
        self.assertEqual(shown, argb, "the icon is the program's own")

        # The port is open (the server or the program holds the device), and
        # a pseudo-terminal's lines, which it lacks, read "0".
        self.assertTrue(holders(pty.path, wine_processes(self.prefix.path)), "COM1 is not open")
        wait_for(lambda: self.glyphs.shown(window) == cycled("0"), 'all "0"')
        client = self.desktop.client_geometry(window)
        shot = self.desktop.screenshot()
        background = shot.pixel(client[0], client[1])
        labels = NAME_LABELS + VALUE_LABELS
        inside = lambda x, y: any(lx <= x < lx + w and ly <= y < ly + h for lx, ly, w, h in labels)
        stray = [(x - client[0], y - client[1]) for (x, y), rgb in shot.region_pixels(*client)
                 if rgb != background and not inside(x - client[0], y - client[1])]
        self.assertEqual(stray[:10], [], "something other than the labels is drawn")
        for lx, ly, w, h in labels:
            ink = [rgb for _, rgb in shot.region_pixels(client[0] + lx, client[1] + ly, w, h) if rgb != background]
            self.assertTrue(ink, f"the label at {lx},{ly} shows nothing")

        self.desktop.close_window(window)
        self.assertEqual(tool.wait(), 0)

    def test_values_follow_the_lines_of_the_port_library(self):
        port = self.fake_port()
        tool = self.start(self.fake, env={"FAKEPORT_STATE": windows_path(port.path)})
        window = self.main_window(tool)
        # Results given to the lines in turn, and what their labels show.
        for pattern, shown in [([1], "1"), ([1, 0, 2, -1], "1000"), ([0, 1], "01"), ([0], "0")]:
            results, expected = cycled(pattern), cycled(shown)
            with self.subTest(lines=results):
                port.set_lines(results)
                # Within about a tick, as e2e.window counts it; here, where
                # Wine's drawing adds its own delay, waited for up to a bound
                # only a build that does not follow the lines exceeds.
                try:
                    wait_for(lambda: self.glyphs.shown(window) == expected, "the lines shown", 10)
                except AssertionError:
                    self.fail(f"lines {results} not shown as {expected}: {self.glyphs.shown(window)}")
        rate, closest = port.polling()
        print(f"polling rate under Wine: {rate:.1f} ticks/s; two ticks at most {closest * 1000:.0f} ms apart")
        self.assertLess(rate, 15)
        self.assertLess(closest, 0.5, "no two ticks within half a second: polled ten times too slowly")
        state = port.state()
        self.assertEqual(state["settings"], "COM1:9600,N,8,1")
        self.assertEqual((state["last.DTR"], state["last.RTS"]), ("1", "1"))
        log = port.log()
        self.assertEqual(log[:3], ["OPENCOM", "DTR", "RTS"])
        reads = log[3:len(log) - (len(log) - 3) % len(LINES)]
        self.assertEqual(reads, LINES * (len(reads) // len(LINES)))
        self.desktop.close_window(window)
        self.assertEqual(tool.wait(), 0)

    def test_failure_message_when_com1_leads_nowhere(self):
        self.prefix.map_com1(NOWHERE + "/COM1")
        self.assertFalse(os.path.exists(NOWHERE))
        tool = self.start(self.release)
        dialog = self.desktop.window_titled(DIALOG_TITLE, pid=tool.pid)
        # In the middle of the screen by Windows' own rectangle. Qt takes
        # the box's frame less the resize borders Windows 10 and later keep
        # unseen (4 px at the sides and the bottom, which Wine does not
        # have), so under Wine the box stands up to 2 px lower than that.
        def centred():
            left, top, right, bottom = self.windows_rects(DIALOG_TITLE)["window"]
            return abs(left + right - SCREEN[0]) <= 2 and abs(top + bottom - SCREEN[1]) <= 2 + UNSEEN_BORDER
        wait_for(centred, "the dialog in the middle of the screen", 10)
        self.assertEqual(self.desktop.windows_titled(MAIN_TITLE, visible=False), [])

        # Title, text (Windows-1250 decoded without ICU) and buttons, as the
        # message box copies them for Ctrl+C on Windows.
        self.desktop.key(dialog, "ctrl+c")
        copied = wait_for(self.desktop.clipboard, "the dialog's text on the clipboard", 10)
        self.assertEqual(copied, FAILURE_DIALOG_COPY)

        # The question mark: the system's stock icon of a question, drawn in
        # the dialog. (Wine gives every kind of message the same picture, so
        # this shows that the stock icon is drawn, not which one; that the
        # box is a question's is checked where it is made, in
        # tests/unit/test_form1.cpp.)
        client = self.desktop.client_geometry(dialog)
        shot = self.desktop.screenshot()
        background = shot.pixel(client[0] + 1, client[1] + 1)
        nearest = self.nearest_icon(shot, client, background, "question")
        print(f"the stock question icon against the dialog: {nearest:.2f} a channel on average")
        self.assertLess(nearest, 6, "no question-mark icon in the dialog")

        self.desktop.key(dialog, "Return")
        self.assertEqual(tool.wait(), 0)

    def test_closing_the_window_ends_with_status_0(self):
        for way in ("close", "alt+F4"):
            with self.subTest(way=way):
                port = self.fake_port()
                tool = self.start(self.fake, env={"FAKEPORT_STATE": windows_path(port.path)})
                window = self.main_window(tool)
                if way == "close":
                    self.desktop.close_window(window)
                else:
                    self.desktop.key(window, "alt+F4")
                self.assertEqual(tool.wait(), 0)

    def test_device_that_goes_away_is_given_up_without_spinning(self):
        pty = self.pseudo_terminal()
        tool = self.start(self.release)
        window = self.main_window(tool)
        wait_for(lambda: self.glyphs.shown(window) == cycled("0"), 'all "0"')
        holding = holders(pty.path, wine_processes(self.prefix.path))
        self.assertTrue(holding, "COM1 is not open")

        pty.hang_up()
        # Wine reports the hang-up as ERROR_NOT_READY, which Qt calls an
        # unknown error; the library finds the port gone and closes it.
        wait_for(lambda: not holders(pty.path, holding), "the port to be given up", 10)
        self.assertLess(tool.cpu_share(2), IDLE_CPU_SHARE, "spins on a device that is gone")
        self.assertEqual(self.glyphs.shown(window), cycled("0"))
        self.desktop.close_window(window)
        self.assertEqual(tool.wait(), 0)

    def test_com1_is_the_port_the_users_map_names_as_comtest_ports_sets_it(self):
        # COM1 leads nowhere; COM7 is a pseudo-terminal.
        pty = PseudoTerminal()
        self.addCleanup(pty.hang_up)
        self.prefix.map_com1(NOWHERE + "/COM1", others={7: pty.path})
        ports = os.path.join(self.release, "comtest-ports.exe")
        user_map = self.user_map()

        done = self.prefix.run(ports, "set", "com1", "com7")
        self.assertRegex(done.stdout, r"^COM1=COM7 in C:/users/[^/]+/AppData/Local/comtest/ports\.conf\r?\n$")
        with open(user_map, encoding="utf-8") as written:
            self.assertEqual(written.read().splitlines()[1:], ["COM1=COM7"])
        self.assertEqual(self.prefix.run(ports, "set", "COM1", "/dev/ttyUSB0", check=False).returncode, 1)
        # The prefix has all 255 ports, most of them leading nowhere.
        listed = self.prefix.run(ports).stdout.splitlines()
        shown = [line for line in listed if line.startswith(("PORT ", "COM1 ", "COM7 ", "user map:", "system map:"))]
        print("comtest-ports under Wine, in part:\n" + "\n".join(shown))
        self.assertRegex(shown[1], r"^COM1\s+user map\s+COM7\s+present\b")

        tool = self.start(self.release)
        self.main_window(tool)
        self.assertEqual(self.desktop.windows_titled(DIALOG_TITLE, pid=tool.pid), [])
        self.assertTrue(holders(pty.path, wine_processes(self.prefix.path)), "COM7 is not open")
        self.desktop.close_window(self.main_window(tool))
        self.assertEqual(tool.wait(), 0)

    def test_the_com_ports_window_lists_wines_ports_and_makes_one_com1(self):
        # COM1 leads nowhere; COM7 is a pseudo-terminal.
        pty = PseudoTerminal()
        self.addCleanup(pty.hang_up)
        self.prefix.map_com1(NOWHERE + "/COM1", others={7: pty.path})
        user_map = self.user_map()
        window = self.start(self.release, "comtest-ports-window.exe")
        shown = self.ports_window(window)

        def copied(keys, before):
            """The cells of the row the keys choose, as Ctrl+C copies them,
            once they differ from the row copied before."""
            self.desktop.key(shown, keys)
            self.desktop.key(shown, "ctrl+c")

            def new_row():
                text = self.desktop.clipboard()
                return text not in ("", before) and text

            return wait_for(new_row, "the row on the clipboard", 60).split("\t")

        # The ports as Windows lists them, in order, each by its own name.
        row = copied("Home", self.desktop.clipboard())
        self.assertEqual(row[:3], ["COM1", "default", "COM1"])
        for _ in range(6):
            row = copied("Down", "\t".join(row))
        self.assertEqual(row[:4], ["COM7", "default", "COM7", "present"])
        self.desktop.key(shown, "alt+1")
        wait_for(lambda: os.path.exists(user_map), "the user's map")
        with open(user_map, encoding="utf-8") as written:
            self.assertEqual(written.read().splitlines()[1:], ["COM1=COM7"])
        self.desktop.close_window(shown)
        self.assertEqual(window.wait(), 0)
        # Started again, it lists COM1 as the map names it. (Under Wine the
        # window that has just written the map takes no more keys from
        # xdotool, though it draws and follows the map.)
        window = self.start(self.release, "comtest-ports-window.exe")
        shown = self.ports_window(window)
        self.assertEqual(copied("Home", "\t".join(row))[:3], ["COM1", "user map", "COM7"])
        self.desktop.close_window(shown)
        self.assertEqual(window.wait(), 0)

    def test_com1_on_a_server_of_this_machine_as_the_users_map_names_it(self):
        # pyserial's server on loop://: with DTR and RTS on, CTS, DSR and DCD are.
        server = PyserialServer().__enter__()
        self.addCleanup(server.close)
        self.prefix.map_com1(NOWHERE + "/COM1")
        ports = os.path.join(self.release, "comtest-ports.exe")
        self.user_map()  # taken away at the end
        done = self.prefix.run(ports, "set", "COM1", server.url())
        self.assertRegex(done.stdout, rf"^COM1={server.url()} in C:/users/[^/]+/AppData/Local/comtest/ports\.conf\r?\n$")
        self.assertRegex(self.prefix.run(ports).stdout, rf"\nCOM1\s+user map\s+{server.url()}\s+network\b")

        tool = self.start(self.release)
        window = self.main_window(tool)
        self.assertEqual(self.desktop.windows_titled(DIALOG_TITLE, pid=tool.pid), [])
        wait_for(lambda: self.glyphs.shown(window) == "1110", "the server's lines in the window", 60)
        self.desktop.close_window(window)
        self.assertEqual(tool.wait(), 0)

    def test_a_record_on_wines_com_port_and_on_a_server(self):
        ports = os.path.join(self.release, "comtest-ports.exe")
        pty = self.pseudo_terminal()
        done = self.prefix.run(ports, "record", "COM1", "--json", "--for", "2", check=False)
        print("comtest-ports record under Wine, COM1 a pseudo-terminal:\n" + done.stdout)
        self.assertEqual(done.returncode, 0, done.stderr)
        recorded = [json.loads(line) for line in done.stdout.splitlines() if line.strip()]
        self.assertEqual(recorded[0]["event"], "open")
        self.assertEqual(recorded[-1]["event"], "end")
        self.assertEqual(recorded[-1]["end"], "duration")
        self.assertFalse(holders(pty.path, wine_processes(self.prefix.path)), "the port left open")
        # On a server the library's own network code waits for the reports.
        server = PyserialServer().__enter__()
        self.addCleanup(server.close)
        self.prefix.run(ports, "set", "COM1", server.url())
        self.addCleanup(lambda: self.prefix.run(ports, "unset", "COM1", check=False))
        done = self.prefix.run(ports, "record", "COM1", "--json", "--rts", "0", "--until", "CTS=0", "--timeout", "20",
                               check=False)
        print("comtest-ports record under Wine, COM1 on pyserial's server:\n" + done.stdout)
        self.assertEqual(done.returncode, 0, done.stderr)
        recorded = [json.loads(line) for line in done.stdout.splitlines() if line.strip()]
        self.assertIn(("edge", "CTS", 0), [(e["event"], e.get("line"), e.get("level")) for e in recorded])
        self.assertEqual(recorded[-1]["end"], "met")

    def test_port_that_comes_back_is_opened_again_with_the_levels_last_asked_for(self):
        # COM1 names the device through a link, as a Windows port name stays
        # with an adapter: the link goes with the device and comes back
        # with a new one.
        first = PseudoTerminal()
        self.addCleanup(first.hang_up)
        link = DeviceLink(first.path)
        self.addCleanup(link.remove)
        self.prefix.map_com1(link.path)
        self.prefix.check_ports()
        # Wine's serial driver traces each request made of the port.
        env = self.prefix.env()
        env["WINEDEBUG"] = "-all,+comm"
        trace = tempfile.TemporaryFile(mode="w+")
        self.addCleanup(trace.close)
        result = ExitCode(self.scratch)
        self.addCleanup(result.__exit__)
        program = os.path.join(self.calling, "port-caller.exe")
        caller = subprocess.Popen(
            self.prefix.command(result.path, program, "OPENCOM=COM1:9600,N,8,1", "DTR=1", "RTS=1", "WAIT", "POLL=1000",
                                "DTR=0", "WAIT", "POLL=3000"),
            env=env, cwd=self.calling, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=trace, text=True)
        self.addCleanup(self.end, caller, program)
        said = queue.Queue()

        def read():
            with caller.stdout:
                for line in caller.stdout:
                    said.put(line.rstrip("\n"))

        threading.Thread(target=read, daemon=True).start()

        def until_wait():
            lines = []
            while not lines or lines[-1] != "WAIT":
                lines.append(said.get(timeout=60))
            return lines[:-1]

        def go_on():
            caller.stdin.write("\n")
            caller.stdin.flush()

        self.assertEqual(until_wait(), ["OPENCOM 1", "DTR 0", "RTS 0"])
        self.assertTrue(holders(first.path, wine_processes(self.prefix.path)), "COM1 is not open")
        link.point_at(None)
        first.hang_up()
        go_on()
        # Polled while it is gone; DTR(0) asked for while it is.
        self.assertEqual(until_wait(), ["POLL", "DTR 0"])
        self.assertFalse(holders(first.path, wine_processes(self.prefix.path)), "the port that hung up is still held")

        second = PseudoTerminal()
        self.addCleanup(second.hang_up)
        link.point_at(second.path)
        back = time.monotonic()
        go_on()
        opened = wait_for(lambda: holders(second.path, wine_processes(self.prefix.path)) and time.monotonic(),
                          "COM1 opened again", 10, interval=0.01)
        print(f"COM1 opened again {opened - back:.3f} s after it came back")
        self.assertEqual(said.get(timeout=60), "POLL")
        caller.wait(60)
        self.assertEqual(result.read(), 0)

        # Of the requests made of the port opened again, by the library
        # alone (the caller made none after DTR(0)): DTR low, RTS high.
        trace.seek(0)
        told = trace.read().splitlines()
        gone = max(i for i, line in enumerate(told) if line.startswith("port: COM1 (COM1) went away"))
        again = told.index("port: COM1 (COM1) is back")
        requests = [line.split()[2] for line in told[gone:again] if ":trace:comm:io_control " in line]
        levels = [request for request in requests if request.endswith(("_DTR", "_RTS"))]
        self.assertIn("IOCTL_SERIAL_SET_BAUD_RATE", requests, "no open after the port went away")
        self.assertEqual(levels, ["IOCTL_SERIAL_CLR_DTR", "IOCTL_SERIAL_SET_RTS"])
        # The polls that follow read the lines of the port opened again.
        self.assertTrue(any("get_modem_status" in line for line in told[again:]), "no line read after the return")

    def end(self, launcher, program):
        """Ends a program started by exit-code.exe that is still running,
        and its launcher."""
        if launcher.poll() is None:
            for pid, line in processes_of(self.prefix.path).items():
                if line and line[0].lower() == windows_path(program).lower():
                    os.kill(pid, signal.SIGKILL)
            launcher.kill()
            launcher.wait()
        launcher.stdin.close()

    def test_port_dll_called_by_name_from_c(self):
        pty = self.pseudo_terminal()
        calls = [
            # The real library on COM1, a pseudo-terminal without modem lines.
            (self.calling, ["OPENCOM=COM1:9600,N,8,1", "DTR=1", "RTS=1", "CTS", "DSR", "DCD", "RI"],
             ["OPENCOM 1", "DTR 0", "RTS 0", "CTS 0", "DSR 0", "DCD 0", "RI 0"]),
            (self.calling, ["OPENCOM=COM2:9600,N,8,1", "CTS", "OPENCOM=COM1:9600,Q,8,1", "OPENCOM"],
             ["OPENCOM 0", "CTS 0", "OPENCOM 0", "OPENCOM 0"]),
        ]
        for folder, arguments, expected in calls:
            with self.subTest(calls=arguments):
                done = self.prefix.run(os.path.join(folder, "port-caller.exe"), *arguments)
                self.assertEqual(done.stdout.split("\n")[:-1], expected)
        self.assertFalse(holders(pty.path, wine_processes(self.prefix.path)), "a port left open")

        # Arguments and 32-bit results as they pass, through the test build.
        port = self.fake_port()
        port.set(OPENCOM=7, CTS=-1, DSR=2147483647, DCD=-2147483648, RI=1)
        done = self.prefix.run(os.path.join(self.calling_fake, "port-caller.exe"), "OPENCOM=COM3:19200,E,7,2",
                               "DTR=1", "RTS=0", "CTS", "DSR", "DCD", "RI",
                               env={"FAKEPORT_STATE": windows_path(port.path)})
        self.assertEqual(done.stdout.split("\n")[:-1], ["OPENCOM 7", "DTR 1", "RTS 1", "CTS -1", "DSR 2147483647",
                                                        "DCD -2147483648", "RI 1"])
        state = port.state()
        self.assertEqual(state["settings"], "COM3:19200,E,7,2")
        self.assertEqual((state["last.DTR"], state["last.RTS"]), ("1", "0"))
        self.assertEqual(port.log(), ["OPENCOM", "DTR", "RTS"] + LINES)


if __name__ == "__main__":
    unittest.main()
