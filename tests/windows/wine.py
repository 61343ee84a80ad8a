"""A Wine prefix of its own for the Windows release, whose serial ports lead
nowhere on this machine, and the programs run in it.

A fresh prefix maps COM1 to COM4 to the machine's /dev/ttyS0 to ttyS3, and
its mount manager gives every serial device it finds (/dev/ttyS*, ttyUSB*,
ttyACM*) the next COM name that the registry leaves free, the last one,
COM256, beyond the registry's reach. So the registry maps COM1 to what the
test names and COM2 to COM255 to a path that does not exist, every Wine
process runs in a mount namespace of its own in which the machine's serial
devices are /dev/null, and where the prefix's COM names lead is checked
before anything starts.

Every program runs under exit-code.exe, which says the program's own exit
code as Windows has it: the wine server kills a program's Unix process
once its last thread has ended, and when that comes before the process
has left by itself, as it can on a busy machine, the Unix status is the
kill's."""

import glob
import os
import shutil
import signal
import subprocess
import tempfile
import time

from harness import hidden_ports
from harness.desktop import wait_for
from harness.hidden_ports import hidden
from harness.program import ProgramRun
from windows_build import EXIT_CODE


# Where the prefix's COM ports lead when not to the test's own device.
NOWHERE = "/nonexistent/comtest-wine"
# How often a program is started when Wine itself fails to start it.
START_ATTEMPTS = 3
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

    def command(self, result, program, *arguments):
        """The command that runs program with arguments and writes its exit
        code to the file result."""
        if os.path.isabs(program):
            program = windows_path(program)
        return hidden(["wine", EXIT_CODE, windows_path(result), program, *arguments])

    def run(self, *arguments, timeout=120, check=True, env=None, ports_checked=True):
        """Runs a program to its end; its output. Files, not pipes, take the
        output: the prefix's own processes, which the first program after a
        start of its server starts, live on with whatever that one was
        given. The status is the program's own exit code; with check, one
        other than 0 fails."""
        if ports_checked:
            self.check_ports()
        for attempt in range(1, START_ATTEMPTS + 1):
            with tempfile.TemporaryFile(mode="w+") as out, tempfile.TemporaryFile(mode="w+") as err, \
                    ExitCode(self.scratch) as result:
                subprocess.run(self.command(result.path, *arguments), env=self.env(**(env or {})),
                               stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=timeout)
                out.seek(0)
                err.seek(0)
                if attempt < START_ATTEMPTS and result.not_started_by_wine(err):
                    time.sleep(1)
                    continue
                done = subprocess.CompletedProcess(arguments, result.read(err), out.read(), err.read())
                break
        if check and done.returncode != 0:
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


class ExitCode:
    """The file exit-code.exe writes a program's exit code to."""

    def __init__(self, directory):
        descriptor, self.path = tempfile.mkstemp(prefix="exit-code-", dir=directory)
        os.close(descriptor)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        os.unlink(self.path)

    def not_started_by_wine(self, err):
        """Whether the program never ran because Wine's own start of it
        failed (ERROR_INTERNAL_ERROR: its new process ended before it was
        set up), which a start moments later does not meet."""
        with open(self.path) as file:
            written = file.read()
        said = err.read()
        err.seek(0)
        return not written and "did not start: error 1359" in said

    def read(self, err=None):
        """The exit code, once exit-code.exe has ended."""
        with open(self.path) as file:
            written = file.read()
        if not written.strip().isdigit():
            said = f": {err.read()[-2000:]}" if err else ""
            raise AssertionError(f"exit-code.exe wrote no exit code ({written!r}){said}")
        return int(written)


def processes_of(prefix_path):
    """The Unix processes of this prefix: the server and every program in
    it, with their command lines."""
    found = {}
    for environ in glob.glob("/proc/[0-9]*/environ"):
        pid = int(environ.split("/")[2])
        try:
            with open(environ, "rb") as file:
                if b"WINEPREFIX=" + prefix_path.encode() not in file.read().split(b"\0"):
                    continue
            with open(f"/proc/{pid}/cmdline", "rb") as file:
                found[pid] = file.read().replace(b"\0", b" ").decode(errors="replace").split()
        except OSError:
            continue
    return found


class WineProgram(ProgramRun):
    """One Windows program running in the prefix, started by exit-code.exe:
    pid is the program's own Unix process (its windows carry it), and wait()
    gives the program's exit code."""

    def __init__(self, prefix, program, *arguments, env=None):
        prefix.check_ports()
        self.result = ExitCode(prefix.scratch)
        before = set(processes_of(prefix.path))
        super().__init__(prefix.command(self.result.path, program, *arguments), prefix.env(**(env or {})),
                         os.path.dirname(program))
        self.launcher = self.pid
        name = windows_path(program)
        # Wine starts it as a process of its own, whose command line is the
        # program's; a Wine program is slow to start on a loaded machine.
        self.pid = wait_for(lambda: self._started(prefix.path, name, before), f"{os.path.basename(program)} to start", 60)

    def _started(self, prefix_path, name, before):
        if self.process.poll() is not None:
            raise AssertionError(f"exit-code.exe ended before {name} was seen: {self.errors()[-2000:]}")
        found = [pid for pid, line in processes_of(prefix_path).items()
                 if pid not in before and line and line[0].lower() == name.lower()]
        return found[0] if len(found) == 1 else None

    def wait(self, timeout=60):
        """The program's exit code, once it has ended."""
        self.process.wait(timeout)
        return self.result.read()

    def __exit__(self, *exception):
        if self.process.poll() is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        super().__exit__(*exception)
        self.result.__exit__()
