"""Why COM1 does not open, as a user who is not root meets it, on real files
and processes: for each cause, the port library's line (through
tests/network/port-driver, the library's C interface as the program calls
it), the state comtest-ports lists and what comtest-ports check says, which
must tell the same cause with the same fix. The causes: a device node of
root:dialout 0660 and a user not in that group, then in it in the group
database but in a session older than that, then in a new session, or
granted it by an ACL; a holder of a given name; another copy of the library
holding the port with its lock file; a stale lock file of root's; an
adapter's by-id link that leads nowhere; ModemManager holding a port for
its sole use, as its D-Bus interface tells it.

All of it in a mount namespace of its own (harness.own_mounts) with an
overlay /etc, in which the user is made, an empty lock directory, and an
empty USB bus (a tmpfs over /sys/bus/usb/devices) so that this machine's
adapters do not show; run as root, who alone may start programs as another
user."""

import grp
import os
import re
import shutil
import subprocess
import sys
import unittest

from harness import own_mounts
from harness.own_mounts import mount
from harness.pseudo_terminal import PseudoTerminal

PORT_DRIVER = os.environ.get("PORT_DRIVER", "")
PORTS = os.environ.get("COMTEST_PORTS_BINARY", "")
PORT_LIBRARY = os.environ.get("PORT_LIBRARY", "")
USER, UID = "ada", 4711
SETTINGS = "COM1:9600,N,8,1"
SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")
PLACE = None

# A program that holds a device for its sole use (TIOCEXCL), under the name
# given, until its input ends.
HOLDER = """
import ctypes, fcntl, os, sys, termios
ctypes.CDLL(None).prctl(15, ctypes.c_char_p(sys.argv[2].encode()), 0, 0, 0)  # PR_SET_NAME
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
fcntl.ioctl(fd, termios.TIOCEXCL)
print("held", flush=True)
sys.stdin.read()
"""

# ModemManager as its D-Bus interface shows it: one modem, whose port is the
# device given (a name under /dev), on the bus at the address given.
MODEM_MANAGER = """
import sys
from gi.repository import Gio, GLib
node = Gio.DBusNodeInfo.new_for_xml(
    '<node><interface name="org.freedesktop.DBus.ObjectManager"><method name="GetManagedObjects">'
    '<arg type="a{oa{sa{sv}}}" direction="out"/></method></interface></node>')
def call(connection, sender, path, interface, method, parameters, invocation):
    modem = {"org.freedesktop.ModemManager1.Modem": {"Ports": GLib.Variant("a(su)", [(sys.argv[1], 1)])}}
    invocation.return_value(GLib.Variant("(a{oa{sa{sv}}})", ({"/org/freedesktop/ModemManager1/Modem/0": modem},)))
bus = Gio.DBusConnection.new_for_address_sync(
    sys.argv[2], Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    None, None)
bus.register_object("/org/freedesktop/ModemManager1", node.interfaces[0], call, None, None)
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
              GLib.Variant("(su)", ("org.freedesktop.ModemManager1", 4)), None, 0, -1, None)
print("serving", flush=True)
GLib.MainLoop().run()
"""

BUS_CONFIG = """<busconfig>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
"""


def as_user(session):
    """How a program runs as the user: in a session of now ("new", its
    groups as the group database has them) or of before the user joined a
    group ("old", no groups but its own)."""
    groups = "--init-groups" if session == "new" else "--clear-groups"
    return ["setpriv", f"--reuid={UID}", f"--regid={UID}", groups, "--"]


def add_line(path, line):
    with open(path, "a") as file:
        file.write(line + "\n")


class Process:
    """A program started in the background, which says a word once it is
    ready; ended with the test, by the end of its input or, for a daemon,
    by SIGTERM."""

    def __init__(self, test, argv, ready, daemon=False):
        self.daemon = daemon
        # What a daemon says of itself is noise here; it says it is ready.
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        stderr=subprocess.DEVNULL if daemon else None)
        test.addCleanup(self.end)
        said = self.process.stdout.readline()
        if not said.startswith(ready):
            raise AssertionError(f"{argv[0]} said {said!r}, not {ready!r}")
        self.pid = self.process.pid

    def end(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            if self.daemon:
                self.process.terminate()
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()


class CausesTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        probe = subprocess.run([*as_user("old"), "true"], capture_output=True, text=True)
        if probe.returncode != 0:
            raise unittest.SkipTest(f"cannot run a program as another user here (not root?): {probe.stderr.strip()}")
        add_line("/etc/passwd", f"{USER}:x:{UID}:{UID}::/nonexistent:/usr/sbin/nologin")
        add_line("/etc/group", f"{USER}:x:{UID}:")
        if os.path.isdir("/sys/bus/usb/devices"):
            mount("-t", "tmpfs", "tmpfs", "/sys/bus/usb/devices")
        cls.copy_programs()

    @classmethod
    def copy_programs(cls):
        """The programs the user runs, with the library and the sanitizers'
        suppressions, where the user may reach them: the tree may lie where
        only root may (under /root)."""
        global PORT_DRIVER, PORTS
        place = os.path.join(PLACE, "programs")
        os.mkdir(place)
        for path in (PORT_DRIVER, PORTS, PORT_LIBRARY):
            shutil.copy2(path, place)
        PORT_DRIVER, PORTS = (os.path.join(place, os.path.basename(path)) for path in (PORT_DRIVER, PORTS))
        cls.library_path = place
        cls.sanitizer_options = {}
        for name in ("LSAN_OPTIONS",):
            options = os.environ.get(name, "").split(":")
            for index, option in enumerate(options):
                if option.startswith("suppressions="):
                    copied = os.path.join(place, f"{name}.supp")
                    shutil.copy2(option[len("suppressions="):], copied)
                    options[index] = f"suppressions={copied}"
            if options != [""]:
                cls.sanitizer_options[name] = ":".join(options)

    def setUp(self):
        self.config = os.path.join(PLACE, "config")
        self.environment = {name: value for name, value in os.environ.items() if not name.startswith("PORT_COM")}
        self.environment.update(XDG_CONFIG_HOME=self.config, HOME="/nonexistent", LANG="C.UTF-8",
                                LD_LIBRARY_PATH=self.library_path, **self.sanitizer_options)

    def join_dialout(self):
        """The user in the group dialout, in the group database."""
        with open("/etc/group") as file:
            lines = file.read().splitlines()
        with open("/etc/group", "w") as file:
            for line in lines:
                if line.startswith("dialout:"):
                    line += ("," if not line.endswith(":") else "") + USER
                file.write(line + "\n")

    def run_as_user(self, argv, session, env, stdin=None):
        done = subprocess.run([*as_user(session), *argv], input=stdin, env={**self.environment, **env},
                              capture_output=True, text=True, timeout=60)
        self.assertEqual([line for line in done.stderr.splitlines() if any(r in line for r in SANITIZER_REPORTS)], [])
        return done

    def opened(self, env, session="new"):
        """OPENCOM as the program calls it: its result, and the library's lines."""
        done = self.run_as_user([PORT_DRIVER], session, env, stdin=f"OPENCOM {SETTINGS}\n")
        result = done.stdout.split()[1] if done.stdout.startswith("OPENCOM ") else done.stdout
        return result, [line for line in done.stderr.splitlines() if line.startswith("port: ")]

    def state(self, env, session="new"):
        done = self.run_as_user([PORTS], session, env)
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = [re.split(r"\s{2,}", line) for line in done.stdout.split("\n\n")[0].splitlines()[1:]]
        return next(row[3] for row in rows if row[0] == "COM1")

    def checked(self, env, session="new"):
        done = self.run_as_user([PORTS, "check", "COM1"], session, env)
        return done.returncode, done.stdout

    def assert_told(self, env, device, state, cause, fix, session="new", named_in=""):
        """The library's line, the table's state and check tell the same
        cause with the same fix."""
        result, lines = self.opened(env, session)
        self.assertEqual(result, "0")
        self.assertEqual(lines, [f"port: COM1 ({device}) did not open: {cause}{named_in}; {fix}"])
        self.assertEqual(self.state(env, session), state)
        status, said = self.checked(env, session)
        self.assertEqual(status, 1, said)
        self.assertIn(f"- {cause}\n  fix: {fix}\n", said)

    def assert_opens(self, env, session="new"):
        self.assertEqual(self.opened(env, session), ("1", []))
        self.assertEqual(self.state(env, session), "free")
        status, said = self.checked(env, session)
        self.assertEqual(status, 0, said)
        self.assertIn("It opens for you now", said)

    def pseudo_terminal(self):
        """The slave side of a pseudo-terminal, which the user may open."""
        pty = PseudoTerminal()
        self.addCleanup(pty.hang_up)
        os.chmod(pty.path, 0o666)
        return pty.path

    def test_a_user_not_in_the_group_then_in_it_in_an_old_session_then_in_a_new_one(self):
        # A tty of the kernel's own behind a node of root:dialout 0660: the
        # pseudo-terminal multiplexer, which opens a new terminal each time,
        # in the instance of devpts beside it ("pts"), one of this test's own.
        directory = os.path.join(PLACE, "devices")
        os.makedirs(os.path.join(directory, "pts"))
        mount("-t", "devpts", "-o", "newinstance,ptmxmode=0666", "devpts", os.path.join(directory, "pts"))
        self.addCleanup(subprocess.run, ["umount", os.path.join(directory, "pts")], check=True)
        node = os.path.join(directory, "serial0")
        os.mknod(node, 0o020660, os.makedev(5, 2))
        self.addCleanup(os.unlink, node)
        os.chown(node, 0, grp.getgrnam("dialout").gr_gid)
        os.chmod(node, 0o660)
        env = {"PORT_COM1": node}
        self.assert_told(env, node, "no access",
                         f"no access: {node} is for the group dialout (crw-rw---- root dialout), and {USER} is not "
                         "in it",
                         f"sudo adduser {USER} dialout, then log out and in again")
        # An ACL that grants it is access.
        subprocess.run(["setfacl", "-m", f"u:{USER}:rw", node], check=True)
        self.assert_opens(env)
        subprocess.run(["setfacl", "-b", node], check=True)

        self.join_dialout()
        self.assert_told(env, node, "no access (log in again)",
                         f"no access (log in again): {USER} is in the group dialout of {node} (crw-rw---- root "
                         "dialout), but this session began before that",
                         "log out and in again", session="old")
        self.assert_opens(env, session="new")

    def test_a_holder_of_a_given_name(self):
        device = self.pseudo_terminal()
        holder = Process(self, [*as_user("new"), sys.executable, "-c", HOLDER, device, "minicom"], "held")
        self.assert_told({"PORT_COM1": device}, device, f"in use by PID {holder.pid} (minicom)",
                         f"in use by PID {holder.pid} (minicom)",
                         f"close PID {holder.pid} (minicom), or wait until it lets go")

    def test_another_copy_of_the_library_holding_the_port_with_its_lock_file(self):
        device = self.pseudo_terminal()
        # As root, whose processes the user may not look into.
        first = subprocess.Popen([PORT_DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                 env={**self.environment, "PORT_COM1": device})
        self.addCleanup(first.stdout.close)
        self.addCleanup(first.wait, 30)
        self.addCleanup(first.stdin.close)
        first.stdin.write(f"OPENCOM {SETTINGS}\n")
        first.stdin.flush()
        self.assertTrue(first.stdout.readline().startswith("OPENCOM 1 "))
        lock = lock_file(device)
        self.assert_told({"PORT_COM1": device}, device, f"in use by PID {first.pid} (port-driver)",
                         f"in use by PID {first.pid} (port-driver), which holds the lock file {lock}",
                         f"close PID {first.pid} (port-driver), or wait until it lets go")

    def test_a_stale_lock_file_of_roots(self):
        device = self.pseudo_terminal()
        ended = subprocess.run(["sh", "-c", "echo $$"], capture_output=True, text=True, check=True)
        # Its PID given to a process of another program since.
        other = subprocess.Popen(["sleep", "60"])
        self.addCleanup(other.wait)
        self.addCleanup(other.kill)
        lock = lock_file(device)
        for pid in (int(ended.stdout), other.pid):
            with self.subTest(pid=pid):
                # As Qt SerialPort leaves it when its program is killed.
                with open(lock, "w") as file:
                    file.write(f"{pid}\ncomtest\n{os.uname().nodename}\n")
                self.assert_told({"PORT_COM1": device}, device, "stale lock",
                                 f"stale lock: {lock} names PID {pid}, whose program has ended, and only root may "
                                 "remove it", f"sudo rm {lock}")
        os.unlink(lock)

    def test_a_by_id_link_that_leads_nowhere_named_in_the_users_map(self):
        link = os.path.join(PLACE, "serial", "by-id", "usb-Test_Adapter_T1-if00-port0")
        os.makedirs(os.path.dirname(link), exist_ok=True)
        os.symlink("../../ttyUSB9", link)
        self.addCleanup(os.unlink, link)
        user_map = os.path.join(self.config, "comtest", "ports.conf")
        os.makedirs(os.path.dirname(user_map), exist_ok=True)
        with open(user_map, "w") as file:
            file.write(f"COM1={link}\n")
        self.addCleanup(os.unlink, user_map)
        self.assert_told({}, link, "not plugged in",
                         "not plugged in: the adapter Test Adapter T1 is not on the USB bus, and no USB serial adapter "
                         "is plugged in",
                         "plug it in, or name another device: comtest-ports set COM1 DEVICE",
                         named_in=f" (named in {user_map})")

    def test_modem_manager_holding_a_port_for_its_sole_use(self):
        # The port where ModemManager names one, under /dev: a
        # pseudo-terminal put there for this namespace alone.
        mount("-t", "tmpfs", "tmpfs", "/dev/shm")
        self.addCleanup(subprocess.run, ["umount", "/dev/shm"], check=True)
        device = "/dev/shm/ttyMM0"
        open(device, "w").close()
        mount("--bind", self.pseudo_terminal(), device)
        self.addCleanup(subprocess.run, ["umount", device], check=True)
        # ModemManager runs as root: the user may not see what it holds.
        Process(self, [sys.executable, "-c", HOLDER, device, "ModemManager"], "held")
        config = os.path.join(PLACE, "bus.conf")
        with open(config, "w") as file:
            file.write(BUS_CONFIG.format(socket=os.path.join(PLACE, "bus")))
        Process(self, ["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address"], "unix:",
                daemon=True)
        address = f"unix:path={os.path.join(PLACE, 'bus')}"
        Process(self, [sys.executable, "-c", MODEM_MANAGER, "shm/ttyMM0", address], "serving", daemon=True)

        env = {"PORT_COM1": device, "DBUS_SYSTEM_BUS_ADDRESS": address}
        self.assertEqual(self.state(env), "in use by ModemManager")
        status, said = self.checked(env)
        self.assertEqual(status, 1, said)
        self.assertIn("- in use by ModemManager, which opens new serial ports to see whether a modem answers\n"
                      "  fix: wait a few seconds: it lets go once it has probed; for an adapter that is never a "
                      "modem, a udev rule in /etc/udev/rules.d/ tells it so: ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n", said)
        # The library asks no one: it says what it can see, and where to ask.
        self.assertEqual(self.opened(env), ("0", [
            f"port: COM1 ({device}) did not open: in use by another program, one that {USER} may not see; close the "
            "program that has it open (as root, comtest-ports check COM1 tells which)"]))



def lock_file(device):
    """The lock file Qt SerialPort takes for a device under /dev."""
    return "/var/lock/LCK.." + device[len("/dev/"):].replace("/", "_")


if __name__ == "__main__":
    own_mounts.enter(__file__)
    PLACE = own_mounts.make()
    os.chmod(PLACE, 0o755)
    try:
        unittest.main()
    finally:
        own_mounts.leave(PLACE)
