"""comtest-ports as a user runs it, and the port maps it writes: set, unset
and list against a user's configuration and a system map of the test's
own; every refusal leaving the map as it was, byte for byte; a write that
cannot end (a full disk, a directory that may not be written) leaving the
old map whole; and commands run at once losing none of one another's
changes, or saying the map is busy.

It all runs in a mount namespace of its own (entered as root, or in a user
namespace), where this machine's serial devices are /dev/null (listing the
ports may open each UART, and /dev/ttyS0 here is the console), /etc is an
overlay whose changes go nowhere, and the lock directory is empty."""

import fcntl
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

from harness import own_mounts
from harness.own_mounts import mount

BINARY = os.environ.get("COMTEST_PORTS_BINARY", "")
SYSTEM_MAP = "/etc/comtest/ports.conf"
HEADER = "# Which device each COM port stands for, one COMn=DEVICE a line: see comtest-ports(1).\n"
# Each column of the listing, in order.
COLUMNS = ["PORT", "FROM", "DEVICE", "STATE", "USB ID", "MANUFACTURER", "DESCRIPTION", "SERIAL", "BY-ID"]
SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")
# Made inside the namespace: a tmpfs of its own for everything the tests write.
PLACE = None


def listing_rows(output):
    """The rows of the table, each a dictionary of its columns."""
    lines = output.split("\n\n")[0].splitlines()
    header = re.split(r"\s{2,}", lines[0])
    if header != COLUMNS:
        raise AssertionError(f"the table's header is {header}")
    return [dict(zip(COLUMNS, re.split(r"\s{2,}", line))) for line in lines[1:]]


def tree(directory):
    """Every file under directory with its bytes."""
    found = {}
    for root, _, files in os.walk(directory):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as file:
                found[os.path.relpath(path, directory)] = file.read()
    return found


class PseudoTerminal:
    """A serial-like device: the slave side of a pseudo-terminal, nobody
    holding it."""

    def __init__(self):
        self.master, slave = os.openpty()
        self.path = os.ttyname(slave)
        os.close(slave)

    def close(self):
        os.close(self.master)


class PortsCommandTest(unittest.TestCase):

    def setUp(self):
        self.home = tempfile.mkdtemp(dir=PLACE)
        self.config = os.path.join(self.home, "config")
        self.user_map = os.path.join(self.config, "comtest", "ports.conf")
        shutil.rmtree(os.path.dirname(SYSTEM_MAP), ignore_errors=True)
        self.addCleanup(shutil.rmtree, os.path.dirname(SYSTEM_MAP), True)
        self.pty = PseudoTerminal()
        self.addCleanup(self.pty.close)
        # A link in a directory of its own, as /dev/serial/by-id/ names an adapter.
        self.link = os.path.join(self.home, "by-id", "usb-Test_Adapter_T1-if00-port0")
        os.makedirs(os.path.dirname(self.link))
        os.symlink(self.pty.path, self.link)

    def ports(self, *arguments, status=0, env=None, config=None):
        """Runs comtest-ports; its output. Only the variables given name ports."""
        environment = {name: value for name, value in os.environ.items() if not name.startswith("PORT_COM")}
        environment.update(HOME=self.home, XDG_CONFIG_HOME=config or self.config, LANG="C.UTF-8", **(env or {}))
        done = subprocess.run([BINARY, *arguments], env=environment, capture_output=True, text=True, timeout=60)
        self.assertEqual([line for line in done.stderr.splitlines() if any(r in line for r in SANITIZER_REPORTS)], [])
        self.assertEqual(done.returncode, status, f"comtest-ports {' '.join(arguments)}: {done.stdout}{done.stderr}")
        return done

    def row_of(self, output, device):
        rows = [row for row in listing_rows(output) if device in row["DEVICE"]]
        self.assertEqual(len(rows), 1, f"{device} in one row of:\n{output}")
        return rows[0]

    def read(self, path):
        with open(path, "rb") as file:
            return file.read()

    def test_set_list_and_unset_in_the_users_and_the_systems_map(self):
        done = self.ports("set", "com1", self.link)
        self.assertEqual(done.stdout, f"COM1={self.link} in {self.user_map}\n")
        self.assertEqual(self.read(self.user_map).decode(), f"{HEADER}COM1={self.link}\n")
        second = PseudoTerminal()
        self.addCleanup(second.close)
        self.ports("--system", "set", "COM2", second.path)
        self.ports("set", "COM7", second.path)
        self.assertEqual(self.read(SYSTEM_MAP).decode(), f"{HEADER}COM2={second.path}\n")

        listed = self.ports().stdout
        com1 = self.row_of(listed, self.link)
        self.assertEqual((com1["PORT"], com1["FROM"], com1["DEVICE"], com1["STATE"]),
                         ("COM1", "user map", f"{self.link} -> {self.pty.path}", "free"))
        self.assertEqual(com1["DESCRIPTION"], "pseudo-terminal, no modem lines")
        rows = {row["PORT"]: row for row in listing_rows(listed)}
        self.assertEqual((rows["COM2"]["FROM"], rows["COM2"]["DEVICE"]), ("system map", second.path))
        self.assertEqual((rows["COM7"]["FROM"], rows["COM7"]["DEVICE"]), ("user map", second.path))
        self.assertIn(f"user map:   {self.user_map} (2 ports)", listed)
        self.assertIn(f"system map: {SYSTEM_MAP} (1 port)", listed)

        # The environment comes first, and a port it empties has no device.
        listed = self.ports(env={"PORT_COM1": second.path, "PORT_COM2": ""}).stdout
        rows = {row["PORT"]: row for row in listing_rows(listed)}
        self.assertEqual((rows["COM1"]["FROM"], rows["COM1"]["DEVICE"]), ("environment", second.path))
        self.assertEqual((rows["COM2"]["FROM"], rows["COM2"]["STATE"]), ("environment", "no device (PORT_COM2 is empty)"))
        self.assertNotIn(self.link, listed)

        self.assertEqual(self.ports("unset", "COM1").stdout, f"COM1 taken out of {self.user_map}\n")
        self.assertEqual(self.ports("unset", "COM1").stdout, f"COM1 is not in {self.user_map}\n")
        self.ports("--system", "unset", "COM2")
        self.assertEqual(self.read(self.user_map).decode(), f"{HEADER}COM7={second.path}\n")
        self.assertEqual(self.read(SYSTEM_MAP).decode(), HEADER)
        # What is left of COM1 and COM2 is their own devices, where those are there.
        listed = self.ports().stdout
        self.assertNotIn(self.link, listed)
        for row in listing_rows(listed):
            if row["PORT"] in ("COM1", "COM2"):
                self.assertEqual((row["FROM"], row["DEVICE"]), ("default", f"/dev/ttyS{int(row['PORT'][3:]) - 1}"))

    def test_a_port_on_another_machine_is_set_and_listed_without_connecting(self):
        # A server that would see any connection: a connection opens the port.
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as server:
            server.bind(("127.0.0.1", 0))
            server.listen(8)
            server.setblocking(False)
            url = f"rfc2217://127.0.0.1:{server.getsockname()[1]}"
            self.assertEqual(self.ports("set", "COM1", url.replace("rfc", "RFC")).stdout,
                             f"COM1={url} in {self.user_map}\n")
            self.assertEqual(self.ports("set", "COM3", "RFC2217://[::1]:3001").stdout,
                             f"COM3=rfc2217://[::1]:3001 in {self.user_map}\n")
            self.assertEqual(self.read(self.user_map).decode(), f"{HEADER}COM1={url}\nCOM3=rfc2217://[::1]:3001\n")
            listed = self.ports(env={"PORT_COM2": url}).stdout
            rows = {row["PORT"]: row for row in listing_rows(listed)}
            for port, source in (("COM1", "user map"), ("COM2", "environment")):
                self.assertEqual((rows[port]["FROM"], rows[port]["DEVICE"], rows[port]["STATE"]),
                                 (source, url, "network"))
            self.assertEqual((rows["COM3"]["DEVICE"], rows["COM3"]["STATE"]), ("rfc2217://[::1]:3001", "network"))
            with self.assertRaises(BlockingIOError):
                server.accept()

    def test_a_port_in_use_is_told_by_its_holder_or_its_lock_file(self):
        self.ports("set", "COM1", self.link)
        holding = os.open(self.pty.path, os.O_RDWR | os.O_NOCTTY)
        try:
            state = self.row_of(self.ports().stdout, self.link)["STATE"]
            self.assertRegex(state, rf"^in use by PID {os.getpid()} \(python3[^)]*\)$")
        finally:
            os.close(holding)
        # A serial lock file of a live process (an older program's format).
        lock = "/run/lock/LCK.." + self.pty.path[len("/dev/"):].replace("/", "_")
        sleeper = subprocess.Popen(["sleep", "60"])
        self.addCleanup(sleeper.wait)
        self.addCleanup(sleeper.kill)
        with open(lock, "w") as file:
            file.write(f"{sleeper.pid:10d}\n")
        self.addCleanup(os.unlink, lock)
        self.assertEqual(self.row_of(self.ports().stdout, self.link)["STATE"], f"in use by PID {sleeper.pid} (sleep)")
        sleeper.kill()
        sleeper.wait()
        self.assertEqual(self.row_of(self.ports().stdout, self.link)["STATE"], "free")

    def test_what_is_refused_leaves_the_map_as_it_was(self):
        kept = f"# my adapters\r\n\r\n  com1 = {self.pty.path}  \r\nCOM3=/dev/ttyUSB9\r\n".encode()
        os.makedirs(os.path.dirname(self.user_map))
        with open(self.user_map, "wb") as file:
            file.write(kept)
        regular = os.path.join(self.home, "regular")
        with open(regular, "w") as file:
            file.write("data")
        # A link whose name would be a second line of the map.
        injected = os.path.join(self.home, "x\nCOM2=")
        os.symlink(self.pty.path, injected)
        refusals = [
            (("set", "COM1", "/nonexistent/ttyUSB0"), 1, "comtest-ports: /nonexistent/ttyUSB0 is not there"),
            (("set", "COM1", "/dev/null"), 1, "comtest-ports: /dev/null is not a serial device"),
            (("set", "COM1", regular), 1, f"comtest-ports: {regular} is not a serial device"),
            (("set", "COM1", self.home), 1, f"comtest-ports: {self.home} is not a serial device"),
            (("set", "COM1", injected), 1, f'comtest-ports: "{injected}" cannot be written in a port map as it is'),
            (("set", "COM1", "rfc2217://lab-pi"), 1,
             'comtest-ports: "rfc2217://lab-pi" is not rfc2217://HOST:PORT: no port: rfc2217://HOST:PORT'),
            (("set", "COM0", self.pty.path), 2, 'comtest-ports: "COM0" is not a port name COM1 to COM255'),
            (("set", "COM256", self.pty.path), 2, 'comtest-ports: "COM256" is not a port name COM1 to COM255'),
            (("unset", "LPT1"), 2, 'comtest-ports: "LPT1" is not a port name COM1 to COM255'),
            (("set", "COM1"), 2, "comtest-ports: set takes a port and a device: set COMn DEVICE"),
            (("add", "COM1", self.pty.path), 2, 'comtest-ports: "add" is no command: set or unset'),
            (("--system",), 2, "comtest-ports: --system goes with set or unset"),
            (("--verbose",), 2, "comtest-ports: Unknown option 'verbose'."),
        ]
        for arguments, status, said in refusals:
            with self.subTest(arguments=arguments):
                done = self.ports(*arguments, status=status)
                self.assertTrue(done.stderr.startswith(said + "\n"), done.stderr)
                self.assertEqual(done.stdout, "")
                self.assertEqual(tree(self.config), {"comtest/ports.conf": kept})

        # A map that cannot be read is left for its owner to mend.
        broken = kept + b"COM3=/dev/ttyUSB8\r\n"
        with open(self.user_map, "wb") as file:
            file.write(broken)
        for arguments in (("set", "COM2", self.pty.path), ("unset", "COM1")):
            with self.subTest(arguments=arguments):
                done = self.ports(*arguments, status=1)
                self.assertEqual(done.stderr.splitlines()[0],
                                 f"comtest-ports: {self.user_map}, line 5: COM3 a second time (first on line 4)")
                self.assertEqual(tree(self.config), {"comtest/ports.conf": broken})
        listed = self.ports(status=1)
        self.assertIn(f"user map:   {self.user_map} (cannot be read)", listed.stdout)
        self.assertNotIn("user map  ", listed.stdout)
        self.assertEqual(listed.stderr.splitlines()[0],
                         f"comtest-ports: {self.user_map}, line 5: COM3 a second time (first on line 4)")

    def test_a_write_that_cannot_end_leaves_the_old_map_whole(self):
        old = f"{HEADER}COM1={self.link}\n".encode()

        def make_map(config):
            self.ports("set", "COM1", self.link, config=config)
            self.assertEqual(self.read(os.path.join(config, "comtest", "ports.conf")), old)

        # A full disk: a file system of a few pages, filled up.
        small = os.path.join(self.home, "small")
        os.mkdir(small)
        mount("-t", "tmpfs", "-o", "size=64k", "tmpfs", small)
        self.addCleanup(subprocess.run, ["umount", small], check=True)
        make_map(small)
        lock = {"ports.conf.lock": b""}
        filler = os.open(os.path.join(small, "filler"), os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(filler, b"\0" * 4096):
                pass
        except OSError:
            pass
        finally:
            os.close(filler)
        done = self.ports("set", "COM2", self.pty.path, config=small, status=1)
        self.assertRegex(done.stderr, rf"^comtest-ports: cannot write {re.escape(small)}/comtest/ports.conf: ")
        self.assertEqual(tree(os.path.join(small, "comtest")), {"ports.conf": old, **lock})

        # A directory that may not be written, whoever asks (a mount read-only).
        config = os.path.join(self.home, "read-only")
        make_map(config)
        directory = os.path.join(config, "comtest")
        mount("--bind", directory, directory)
        self.addCleanup(subprocess.run, ["umount", directory], check=True)
        mount("-o", "remount,bind,ro", directory)
        for arguments in (("set", "COM2", self.pty.path), ("unset", "COM1")):
            with self.subTest(arguments=arguments):
                done = self.ports(*arguments, config=config, status=1)
                self.assertRegex(done.stderr, rf"^comtest-ports: cannot write {re.escape(directory)}/ports.conf: ")
                self.assertEqual(tree(directory), {"ports.conf": old, **lock})

    def start(self, *arguments):
        """Starts comtest-ports without waiting for it, as ports() runs it."""
        environment = {name: value for name, value in os.environ.items() if not name.startswith("PORT_COM")}
        environment.update(HOME=self.home, XDG_CONFIG_HOME=self.config, LANG="C.UTF-8")
        return subprocess.Popen([BINARY, *arguments], env=environment, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def finish(self, commands):
        """The exit status and output of each command started, once all have ended."""
        ended = [command.communicate(timeout=60) for command in commands]
        return [(command.returncode, out, err) for command, (out, err) in zip(commands, ended)]

    def test_commands_at_once_lose_none_of_one_anothers_changes(self):
        ports = range(1, 21)
        for arguments, expected in [(lambda n: ("set", f"COM{n}", self.pty.path),
                                     HEADER + "".join(sorted(f"COM{n}={self.pty.path}\n" for n in ports))),
                                    (lambda n: ("unset", f"COM{n}"), HEADER)]:
            with self.subTest(command=arguments(1)[0]):
                commands = [self.start(*arguments(n)) for n in ports]
                for status, out, err in self.finish(commands):
                    self.assertEqual((status, err), (0, ""), out)
                lines = self.read(self.user_map).decode().splitlines(keepends=True)
                self.assertEqual(lines[0] + "".join(sorted(lines[1:])), expected)
                # Nothing beside the map but its lock: no temporary file left.
                self.assertEqual(sorted(os.listdir(os.path.dirname(self.user_map))), ["ports.conf", "ports.conf.lock"])

    def test_a_held_lock_makes_a_command_say_busy_and_change_nothing(self):
        self.ports("set", "COM1", self.link)
        kept = self.read(self.user_map)
        lock = self.user_map + ".lock"
        # Held by another process, as by a command that has not ended yet.
        holder = subprocess.Popen([sys.executable, "-c", "import fcntl, sys\n"
                                   "lock = open(sys.argv[1], 'a')\n"
                                   "fcntl.flock(lock, fcntl.LOCK_EX)\n"
                                   "print('held', flush=True)\n"
                                   "sys.stdin.read()\n", lock],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline(), "held\n")
        # Read only: nothing to change, no lock to wait for.
        self.assertEqual(self.ports("set", "COM1", self.link).stdout, f"COM1={self.link} in {self.user_map}, as before\n")
        busy = f"comtest-ports: {self.user_map} is busy: another command has held {lock} for 10 s; the map is left as it is\n"
        for status, out, err in self.finish([self.start("set", "COM2", self.pty.path), self.start("unset", "COM1")]):
            self.assertEqual((status, out, err), (1, "", busy))
        self.assertEqual(self.read(self.user_map), kept)

        # Its holder killed, the lock is free at once.
        holder.kill()
        holder.wait()
        self.ports("set", "COM2", self.pty.path)
        self.assertEqual(self.read(self.user_map), kept + f"COM2={self.pty.path}\n".encode())

    def test_help(self):
        done = self.ports("--help")
        self.assertTrue(done.stdout.startswith("Usage: comtest-ports [--system] [set COMn DEVICE | unset COMn]\n"))
        self.assertIn(f"Your port map:         {self.user_map}\n", done.stdout)
        self.assertIn(f"The system's port map: {SYSTEM_MAP}\n", done.stdout)


if __name__ == "__main__":
    own_mounts.enter(__file__)
    PLACE = own_mounts.make()
    try:
        unittest.main()
    finally:
        own_mounts.leave(PLACE)
