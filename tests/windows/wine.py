"""A Wine prefix of its own for the Windows release, whose serial ports lead
nowhere on this machine, and the programs run in it.

A fresh prefix maps COM1 to COM4 to the machine's /dev/ttyS0 to ttyS3, and
its mount manager gives every serial device it finds (/dev/ttyS*, ttyUSB*,
ttyACM*) the next COM name that the registry leaves free, the last one,
COM256, beyond the registry's reach. So the registry maps COM1 to what the
test names and COM2 to COM255 to a path that does not exist, every Wine
process runs in a mount namespace of its own in which the machine's serial
devices are /dev/null, and where the prefix's COM names lead is checked
before anything starts."""

import glob
import os
import shutil
import subprocess
import tempfile

from harness import hidden_ports
from harness.hidden_ports import hidden
from harness.program import ProgramRun

# The wine server kills a program's Unix process once its last thread has
# ended; when that comes before the process has left by itself, as it can
# on a busy machine, the status is the kill's, and the program's own is lost.
# Nothing else here kills a program that run() waits for.
ENDED_BY_SERVER = -9


# Where the prefix's COM ports lead when not to the test's own device.
NOWHERE = "/nonexistent/comtest-wine"
# The highest COM number the registry can set; Wine has one more.
REGISTRY_PORTS = 255


def windows_path(path):
    """The path as a Windows program under Wine names it (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WinePrefix:
    """A new prefix in directory, used on desktop."""

    def __init__(self, desktop, directory):
        self.desktop = desktop
        self.path = os.path.join(directory, "prefix")
        self.scratch = directory
        self.com1 = None
        self.others = {}
        self.devices = hidden_ports.host_serial_devices()
        try:
            hidden_ports.check()
        except hidden_ports.HidingError as error:
            raise AssertionError(f"not running Wine: {error}") from None

    def env(self, **extra):
        return self.desktop.env(WINEPREFIX=self.path, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                                **extra)

    def command(self, *arguments):
        return hidden(["wine", *arguments])

    def run(self, *arguments, timeout=120, check=True, env=None, ports_checked=True):
        """Runs a program to its end; its output. Files, not pipes, take the
        output: the prefix's own processes, which the first program after a
        start of its server starts, live on with whatever that one was
        given. With check, a status other than 0 fails, but for
        ENDED_BY_SERVER."""
        if ports_checked:
            self.check_ports()
        with tempfile.TemporaryFile(mode="w+") as out, tempfile.TemporaryFile(mode="w+") as err:
            status = subprocess.run(self.command(*arguments), env=self.env(**(env or {})), stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err, timeout=timeout).returncode
            out.seek(0)
            err.seek(0)
            done = subprocess.CompletedProcess(arguments, status, out.read(), err.read())
        if check and done.returncode == ENDED_BY_SERVER:
            print(f"wine {os.path.basename(arguments[0])}: killed by the server at its end; its status is lost")
        elif check and done.returncode != 0:
            raise AssertionError(f"wine {' '.join(arguments)}: {done.returncode} {done.stderr[-2000:]}")
        return done

    def create(self, com1):
        """Makes the prefix with COM1 mapped to com1."""
        os.makedirs(self.path)
        self._start_server()
        self.run("wineboot", "--init", timeout=600, ports_checked=False)
        self.map_com1(com1)

    def _start_server(self):
        # A server that outlives each program, started where the devices are
        # hidden; it returns once it serves. What it prints goes nowhere (a
        # stopped server lists its objects).
        subprocess.run(hidden(["wineserver", "--persistent"]), env=self.env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=True)

    def _stop_server(self):
        # --kill only asks the server to end, which kills its programs as it
        # goes: until it is gone, a program started anew may still reach it
        # and be killed with it. --wait returns once it is gone.
        for action in ("--kill", "--wait"):
            subprocess.run(["wineserver", action], env=self.env(), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def map_com1(self, target, others=None):
        """Maps COM1 to target, the ports others names ({number: path}) to
        theirs, every other port nowhere, and restarts the prefix so that its
        mount manager takes it up; then checks."""
        others = others or {}
        if (target, others) == (self.com1, self.others):
            return
        lines = ["Windows Registry Editor Version 5.00", "", r"[HKEY_LOCAL_MACHINE\Software\Wine\Ports]"]
        for number in range(1, REGISTRY_PORTS + 1):
            path = target if number == 1 else others.get(number, f"{NOWHERE}/COM{number}")
            lines.append(f'"COM{number}"="{path}"')
        registry = os.path.join(self.scratch, "ports.reg")
        with open(registry, "w", newline="\r\n") as file:
            file.write("\n".join(lines) + "\n")
        self.run("reg", "import", windows_path(registry), ports_checked=False)
        self._stop_server()
        self._start_server()
        # The first program after the server's start starts the mount manager.
        self.run("cmd", "/c", "rem", ports_checked=False)
        self.com1, self.others = target, others
        self.check_ports()

    def check_ports(self):
        """Refuses to go on unless COM1 and the other ports mapped lead to
        the test's devices and no COM name to anything of this machine that
        is not hidden."""
        links = {}
        for path in glob.glob(os.path.join(self.path, "dosdevices", "com*")):
            links[os.path.basename(path)] = os.readlink(path) if os.path.islink(path) else None
        if links.get("com1") != self.com1:
            raise AssertionError(f"COM1 of the prefix leads to {links.get('com1')}, not to {self.com1}: refusing to run")
        for name, target in sorted(links.items()):
            if name == "com1" or (target and target.startswith(NOWHERE + "/")) or target == self.others.get(int(name[3:])):
                continue
            if target in self.devices:
                continue  # a device of this machine, hidden from every Wine process here
            raise AssertionError(f"{name} of the prefix leads to {target}: refusing to run")

    def close(self):
        self._stop_server()
        shutil.rmtree(self.path, ignore_errors=True)


class WineProgram(ProgramRun):
    """One Windows program running in the prefix."""

    def __init__(self, prefix, program, *arguments, env=None):
        prefix.check_ports()
        # The process becomes the Windows program itself (its windows carry
        # its pid).
        super().__init__(prefix.command(program, *arguments), prefix.env(**(env or {})), os.path.dirname(program))
