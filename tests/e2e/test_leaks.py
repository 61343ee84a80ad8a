"""Runs of the sanitizer build of the real binary that start, poll for a while
and end, each in one of its ways: LeakSanitizer looks at what is still
allocated at the end and fails the run (status and report) on a leak."""

import os
import pathlib
import tempfile
import time
import unittest

from harness.desktop import Desktop, wait_for
from harness.line_tester import DIALOG_TITLE, LINES, Comtest, DeviceLink, FakePort, PseudoTerminal

POLLING_SECONDS = 3


class LeakTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def start(self, port_env):
        tool = Comtest(self.desktop, port_env)
        self.addCleanup(tool.__exit__)
        wait_for(lambda: "libasan" in pathlib.Path(f"/proc/{tool.pid}/maps").read_text(),
                 "a sanitizer build: otherwise nothing would be checked")
        return tool

    def assert_no_leak(self, tool):
        status = tool.wait()
        self.assertEqual(tool.sanitizer_reports(), [], tool.errors()[-4000:])
        self.assertEqual(status, 0)

    def test_lines_that_change_over_the_test_port_library(self):
        with tempfile.TemporaryDirectory() as directory:
            port = FakePort(directory)
            tool = self.start(port.env())
            window = tool.main_window()
            deadline = time.monotonic() + POLLING_SECONDS
            state = 0
            while time.monotonic() < deadline:
                port.set_lines([(state >> bit) & 1 for bit in range(len(LINES))])
                state = (state + 1) % (1 << len(LINES))
                time.sleep(0.15)
            # Polled meanwhile, however slowly the machine lets it.
            wait_for(lambda: port.ticks() > 5, "the tool to poll", 10)
            self.desktop.close_window(window)
            self.assert_no_leak(tool)

    def test_device_that_goes_away_over_the_real_port_library(self):
        pty = PseudoTerminal()
        self.addCleanup(pty.hang_up)
        link = DeviceLink(pty.path)
        self.addCleanup(link.remove)
        tool = self.start({"PORT_COM1": link.path})
        window = tool.main_window()
        time.sleep(POLLING_SECONDS / 2)
        pty.hang_up()
        link.point_at(None)
        wait_for(lambda: not tool.holds(pty.path), "the tool to close the vanished device")
        time.sleep(POLLING_SECONDS / 2)
        self.desktop.key(window, "alt+F4")
        self.assert_no_leak(tool)

    def test_failure_dialog(self):
        tool = self.start({"PORT_COM1": os.path.join(self.desktop.scratch, "missing")})
        dialog = self.desktop.window_titled(DIALOG_TITLE)
        time.sleep(POLLING_SECONDS / 3)
        self.desktop.key(dialog, "Return")
        self.assert_no_leak(tool)


if __name__ == "__main__":
    unittest.main()
