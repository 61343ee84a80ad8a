"""The real binary with the real port library where the port goes wrong: a
device that goes away while the tool runs, a port another instance holds,
COM1 mapped to what is no serial device at all, and COM1 on a server on
127.0.0.1 (as a user's map names a port on another machine) that is killed
and started again."""

import glob
import os
import pathlib
import tempfile
import time
import unittest

from harness.desktop import wait_for
from harness.hidden_ports import hidden
from harness.line_tester import (BINARY, DIALOG_TITLE, IDLE_CPU_SHARE, MAIN_TITLE, SANITIZER_ENV, Comtest, DesktopTestCase,
                                 DeviceLink, PseudoTerminal, cycled)
from harness.network_servers import PyserialServer
from harness.program import ProgramRun

# Where the serial library may put lock files for the ports it opens.
LOCK_DIRECTORIES = ["/var/lock", "/run/lock", "/tmp"]


def tree(directory):
    """Everything under directory, with size, times and content."""
    found = {}
    for root, directories, files in os.walk(directory):
        for name in directories + files:
            path = os.path.join(root, name)
            info = os.lstat(path)
            content = pathlib.Path(path).read_bytes() if os.path.isfile(path) else None
            found[os.path.relpath(path, directory)] = (info.st_mode, info.st_size, info.st_mtime_ns, content)
    return found


def lock_files():
    """Lock files but those of pseudo-terminals, which other tests may be
    taking and giving up meanwhile."""
    return {path for directory in LOCK_DIRECTORIES for path in glob.glob(os.path.join(directory, "LCK..*"))
            if not os.path.basename(path).startswith("LCK..pts_")}


def lock_file_of(pty):
    return os.path.join("/run/lock", "LCK.." + pty.path[len("/dev/"):].replace("/", "_"))


class PortFaultsTest(DesktopTestCase):

    def start(self, device, cwd=None):
        tool = Comtest(self.desktop, {"PORT_COM1": device}, cwd)
        self.addCleanup(tool.__exit__)
        return tool

    def pseudo_terminal(self):
        pty = PseudoTerminal()
        self.addCleanup(pty.hang_up)
        return pty

    def assert_ends_with_status_0(self, tool):
        self.assertEqual(tool.wait(), 0)
        self.assertEqual(tool.sanitizer_reports(), [])

    def assert_responsive(self, window):
        """The window is redrawn after a resize: its event loop turns."""
        client = self.desktop.client_geometry(window)
        before = self.desktop.screenshot().crop(*client)
        self.desktop.x("xdotool", "windowsize", "--sync", str(window), "200", "100")
        wait_for(lambda: self.desktop.client_geometry(window)[2:] == (200, 100), "the smaller size")
        self.desktop.x("xdotool", "windowsize", "--sync", str(window), str(client[2]), str(client[3]))
        wait_for(lambda: self.desktop.screenshot().crop(*client) == before, "the window to be redrawn")

    def device_link(self, target):
        link = DeviceLink(target)
        self.addCleanup(link.remove)
        return link

    def test_device_that_goes_away_reads_0_without_spinning_and_is_watched_again_when_back(self):
        pty = self.pseudo_terminal()
        link = self.device_link(pty.path)
        tool = self.start(link.path)
        window = tool.main_window()
        # A pseudo-terminal has no modem lines: they read inactive.
        wait_for(lambda: self.glyphs.shown(window) == cycled("0"), 'all "0"')
        self.assertTrue(tool.holds(pty.path))
        before = tool.cpu_share(3)

        pty.hang_up()
        link.point_at(None)
        after = tool.cpu_share(3)
        print(f"CPU share of one core: {before:.3f} with the device, {after:.3f} after it went away")
        self.assertLess(after, IDLE_CPU_SHARE, "the tool spins after the device went away")
        # The library lets go of the vanished device.
        wait_for(lambda: not tool.holds(pty.path), "the tool to close the vanished device")
        self.assertTrue(tool.running())
        self.assertEqual(self.glyphs.shown(window), cycled("0"))
        self.assert_responsive(window)

        # Plugged back under the same name while another program holds it:
        # left alone until that program lets it go, then watched again,
        # without a restart.
        back = self.pseudo_terminal()
        other = self.start(back.path)
        other_window = other.main_window()
        link.point_at(back.path)
        time.sleep(1)
        self.assertFalse(tool.holds(back.path), "the tool took a device another program holds")
        self.desktop.close_window(other_window)
        self.assert_ends_with_status_0(other)
        start = time.monotonic()
        wait_for(lambda: tool.holds(back.path), "the tool to open the device that came back")
        print(f"opened again {(time.monotonic() - start) * 1000:.0f} ms after the device came back")
        self.assertEqual(self.glyphs.shown(window), cycled("0"))
        told = [line for line in tool.errors().splitlines() if line.startswith("port: ")]
        self.assertEqual(told, [f"port: COM1 ({link.path}) went away: gone: nothing is at {link.path} any more; plug "
                                "it back in: COM1 opens again by itself",
                                f"port: COM1 ({link.path}) is back"])
        self.desktop.close_window(window)
        self.assert_ends_with_status_0(tool)

    def test_port_in_use_by_another_instance(self):
        pty = self.pseudo_terminal()
        first = self.start(pty.path)
        window = first.main_window()
        wait_for(lambda: self.glyphs.shown(window) == cycled("0"), 'all "0"')

        second = self.start(pty.path)
        dialog = self.desktop.window_titled(DIALOG_TITLE)
        self.assertEqual(self.desktop.windows_titled(MAIN_TITLE), [window], "the second showed a main window")
        self.desktop.key(dialog, "Return")
        self.assert_ends_with_status_0(second)

        self.assertTrue(first.running())
        self.assertTrue(first.holds(pty.path))
        self.assertLess(first.cpu_share(2), IDLE_CPU_SHARE)
        self.assertEqual(self.glyphs.shown(window), cycled("0"))
        self.assert_responsive(window)
        self.assertTrue(os.path.exists(lock_file_of(pty)))
        self.desktop.close_window(window)
        self.assert_ends_with_status_0(first)
        self.assertFalse(os.path.exists(lock_file_of(pty)), "the port's lock outlived the program")

    def test_lock_left_by_a_killed_instance_does_not_keep_the_port_shut(self):
        pty = self.pseudo_terminal()
        killed = self.start(pty.path)
        killed.main_window()
        killed.process.kill()
        killed.wait()
        self.assertTrue(os.path.exists(lock_file_of(pty)), "no lock was left to test with")
        tool = self.start(pty.path)
        window = tool.main_window()
        self.assertEqual(self.desktop.windows_titled(DIALOG_TITLE), [])
        self.assertTrue(tool.holds(pty.path))
        self.desktop.close_window(window)
        self.assert_ends_with_status_0(tool)

    def test_what_is_no_serial_device_gives_the_dialog_and_changes_nothing(self):
        with tempfile.TemporaryDirectory() as scratch:
            regular = os.path.join(scratch, "regular")
            with open(regular, "w") as file:
                file.write("data that stays\n")
            os.mkdir(os.path.join(scratch, "directory"))
            os.mkfifo(os.path.join(scratch, "fifo"))
            workdir = os.path.join(scratch, "workdir")
            os.mkdir(workdir)
            os.utime(regular, ns=(1_000_000_000, 1_000_000_000))
            targets = {
                "a missing path": os.path.join(scratch, "missing"),
                "a missing relative path": "missing-relative",
                "a directory": os.path.join(scratch, "directory"),
                "a regular file": regular,
                "a named pipe": os.path.join(scratch, "fifo"),
                "/dev/zero": "/dev/zero",
                "/dev/null": "/dev/null",
                "an empty value": "",
                "an absurdly long value": os.path.join(scratch, "x" * 100_000),
            }
            before, locks = tree(scratch), lock_files()
            null = os.stat("/dev/null")
            for name, target in targets.items():
                with self.subTest(PORT_COM1=name):
                    tool = self.start(target, cwd=workdir)
                    dialog = self.desktop.window_titled(DIALOG_TITLE)
                    # Ticks fall due, and read the lines, while no port is open.
                    time.sleep(0.5)
                    self.assertTrue(tool.running())
                    self.assertEqual(self.desktop.windows_titled(MAIN_TITLE, visible=False), [])
                    self.desktop.key(dialog, "Return")
                    self.assert_ends_with_status_0(tool)
                    self.assertEqual(tree(scratch), before)
                    self.assertEqual(lock_files(), locks)
            after = os.stat("/dev/null")
            self.assertEqual((after.st_mode, after.st_rdev), (null.st_mode, null.st_rdev))

    def test_com1_on_a_server_in_a_users_map_shows_its_lines_and_them_again_when_it_is_back(self):
        # pyserial's server on loop://: with DTR and RTS on, CTS, DSR and DCD are.
        # The program runs without PORT_COM1, so that the map names COM1, and
        # where this machine's serial devices are /dev/null.
        with PyserialServer() as server, tempfile.TemporaryDirectory() as config:
            os.makedirs(os.path.join(config, "comtest"))
            with open(os.path.join(config, "comtest", "ports.conf"), "w") as text:
                text.write(f"# a lab's port\nCOM1={server.url()}\n")
            env = self.desktop.env(**SANITIZER_ENV, XDG_CONFIG_HOME=config)
            env.pop("PORT_COM1", None)
            with ProgramRun(hidden([BINARY]), env, self.desktop.scratch) as tool:
                window = self.desktop.window_titled(MAIN_TITLE, tool.pid)
                self.assertEqual(self.desktop.windows_titled(DIALOG_TITLE, pid=tool.pid), [])
                wait_for(lambda: self.glyphs.shown(window) == "1110", "the server's lines")
                server.kill()
                wait_for(lambda: self.glyphs.shown(window) == "0000", "the lines of a server gone")
                server.start()
                wait_for(lambda: self.glyphs.shown(window) == "1110", "the lines of the server back")
                self.desktop.close_window(window)
                self.assertEqual(tool.wait(), 0)
                said = tool.errors()
                self.assertIn(f"port: COM1 ({server.url()}) went away: ", said)
                self.assertIn(f"port: COM1 ({server.url()}) is back\n", said)


if __name__ == "__main__":
    unittest.main()
