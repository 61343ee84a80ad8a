"""The desktop the end-to-end tests and the package test run on: several
start at once in a home never used before, as on a new machine's first run;
one that cannot start says why, in the words of the X server or the window
manager, and leaves nothing running."""

import os
import tempfile
import threading
import unittest
from unittest import mock

from harness.desktop import Desktop, DesktopError

# Display numbers of these tests' own, so that four desktops at once never
# crowd out those of the other tests running meanwhile.
DISPLAY_NUMBERS = range(51, 60)


def children():
    """The processes whose parent is this one, zombies included."""
    found = set()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        if parent == os.getpid():
            found.add(int(pid))
    return found


class DesktopTest(unittest.TestCase):
    def test_several_start_at_once_in_a_fresh_home(self):
        with tempfile.TemporaryDirectory() as home, mock.patch.dict(os.environ, {"HOME": home}):
            for variable in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"):
                os.environ.pop(variable, None)
            desktops = [Desktop(DISPLAY_NUMBERS) for _ in range(4)]
            failures = []

            def start(desktop):
                try:
                    desktop.__enter__()
                except BaseException as failure:
                    failures.append(failure)

            threads = [threading.Thread(target=start, args=(desktop,)) for desktop in desktops]
            try:
                for thread in threads:
                    thread.start()
                for thread in threads:
                    thread.join()
                self.assertEqual(failures, [])
                self.assertEqual(len({desktop.display for desktop in desktops}), 4, "two desktops share a display")
                for desktop in desktops:
                    self.assertIn("Name: Openbox", desktop.x("wmctrl", "-m"))
                self.assertEqual(os.listdir(home), [], "a desktop wrote into the user's home")
            finally:
                for desktop in desktops:
                    desktop.close()

    def test_a_window_manager_that_ends_says_why_and_leaves_nothing_running(self):
        with tempfile.TemporaryDirectory() as programs:
            fake = os.path.join(programs, "openbox")
            with open(fake, "w") as script:
                script.write("#!/bin/sh\necho 'openbox: no theme to load' >&2\nexit 3\n")
            os.chmod(fake, 0o755)
            before = children()
            desktop = Desktop(DISPLAY_NUMBERS)
            with mock.patch.dict(os.environ, {"PATH": programs + os.pathsep + os.environ["PATH"]}):
                with self.assertRaises(DesktopError) as raised:
                    desktop.__enter__()
        self.assertIn("openbox ended with 3", str(raised.exception))
        self.assertIn("openbox: no theme to load", str(raised.exception))
        self.assertEqual(children(), before, "the X server was left running")
        self.assertFalse(os.path.exists(desktop.scratch))

    def test_no_free_display_says_why_and_leaves_nothing_running(self):
        with Desktop(DISPLAY_NUMBERS) as taken:
            before = children()
            desktop = Desktop([int(taken.display[1:])])
            with self.assertRaises(DesktopError) as raised:
                desktop.__enter__()
            self.assertIn(f"no free X display among {taken.display}", str(raised.exception))
            self.assertIn("Fatal server error", str(raised.exception))
            self.assertEqual(children(), before, "the X server that could not start is still there")
            self.assertFalse(os.path.exists(desktop.scratch))


if __name__ == "__main__":
    unittest.main()
