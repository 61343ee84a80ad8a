"""The machine's serial devices hidden (hidden_ports.py): what runs there
finds each of them /dev/null, the machine outside keeps them, and a device
that cannot be hidden stops the command before it starts. Stand-ins in a
directory of the test's own are hidden beside the machine's own devices,
so that a machine without any still shows it; none is opened."""

import os
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

from harness import hidden_ports

NULL = "1:3"


def kinds(paths):
    """The device number (major:minor) each path leads to, as stat sees it."""
    return subprocess.run(["stat", "-L", "-c", "%t:%T", *paths], capture_output=True, text=True,
                          check=True, timeout=30).stdout.split()


class HiddenPortsTest(unittest.TestCase):

    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.scratch = scratch.name
        self.stand_ins = []
        for name in ("ttyS0", "ttyUSB3"):
            path = os.path.join(self.scratch, name)
            with open(path, "w", encoding="utf-8") as stand_in:
                stand_in.write("a device\n")
            self.stand_ins.append(path)
        patterns = hidden_ports.HOST_SERIAL_PATTERNS + [os.path.join(self.scratch, "tty*")]
        patch = mock.patch.object(hidden_ports, "HOST_SERIAL_PATTERNS", patterns)
        patch.start()
        self.addCleanup(patch.stop)

    def test_each_device_is_dev_null_where_the_command_runs_and_only_there(self):
        devices = hidden_ports.host_serial_devices()
        self.assertTrue(set(self.stand_ins) <= set(devices))
        outside = kinds(devices)
        script = os.path.join(self.scratch, "hidden.sh")
        hidden_ports.write_script(script, ["stat", "-L", "-c", "%t:%T"])
        for run in (hidden_ports.hidden(["stat", "-L", "-c", "%t:%T", *devices]), [script, *devices]):
            with self.subTest(run=run[0]):
                done = subprocess.run(run, capture_output=True, text=True, timeout=30)
                self.assertEqual((done.returncode, done.stdout.split()), (0, [NULL] * len(devices)), done.stderr)
                self.assertEqual(kinds(devices), outside)
        for stand_in in self.stand_ins:
            with open(stand_in, encoding="utf-8") as still:
                self.assertEqual(still.read(), "a device\n")

    def test_a_device_that_cannot_be_hidden_stops_the_command(self):
        # /dev/null cannot be bound over a directory.
        directory = os.path.join(self.scratch, "ttyACM0")
        os.mkdir(directory)
        ran = os.path.join(self.scratch, "ran")
        done = subprocess.run(hidden_ports.hidden(["touch", ran]), capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, hidden_ports.NOT_HIDDEN)
        self.assertIn(f"{directory} is not hidden", done.stderr)
        self.assertFalse(os.path.exists(ran))
        with self.assertRaisesRegex(hidden_ports.HidingError, "ttyACM0 is not hidden"):
            hidden_ports.check()

    def test_the_entry_point_runs_the_command_with_its_arguments_and_status(self):
        entry = [sys.executable, "-m", "harness.hidden_ports", "--"]
        for command, status in [(["sh", "-c", "exit 3"], 3), (["sh", "-c", '[ "$1" = "a b" ]', "sh", "a b"], 0)]:
            with self.subTest(command=command):
                done = subprocess.run(entry + command, capture_output=True, text=True, timeout=30)
                self.assertEqual(done.returncode, status, done.stderr)


if __name__ == "__main__":
    unittest.main()
