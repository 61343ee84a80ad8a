"""One run of a program under test, as a process seen from outside: its
standard error kept in a file, what it uses of the machine read from
/proc, and the process ended with the test whatever happens."""

import os
import subprocess
import tempfile
import time


class ProgramRun:

    def __init__(self, argv, env, cwd):
        self.stderr = tempfile.TemporaryFile(mode="w+")
        self.process = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr)
        self.pid = self.process.pid

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr.close()

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout=60):
        """The exit status, once it has ended."""
        return self.process.wait(timeout)

    def errors(self):
        """What it has written on standard error so far."""
        self.stderr.seek(0)
        return self.stderr.read()

    def cpu_ticks(self):
        """User and system time used so far, in clock ticks."""
        with open(f"/proc/{self.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def cpu_share(self, seconds):
        """The share of one core used over the next seconds."""
        ticks, start = self.cpu_ticks(), time.monotonic()
        time.sleep(seconds)
        used = self.cpu_ticks() - ticks
        return used / os.sysconf("SC_CLK_TCK") / (time.monotonic() - start)

    def environment(self):
        """The environment it was started with."""
        return environment_of(self.pid)

    def platform_plugins(self):
        """The file names of the toolkit's platform plugins it has loaded."""
        with open(f"/proc/{self.pid}/maps") as maps:
            return sorted({os.path.basename(line.split()[-1]) for line in maps if "/platforms/" in line})

    def resident_kib(self):
        with open(f"/proc/{self.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise AssertionError("no VmRSS")

    def descriptors(self):
        """The targets of the open file descriptors."""
        return descriptors_of(self.pid)

    def holds(self, path):
        """Whether a descriptor is open on path, also once the path has gone
        (a pseudo-terminal's name goes with its master side)."""
        return any(target == path or target.startswith(path + " (deleted)") for target in self.descriptors())


def environment_of(pid):
    """The environment process pid was started with."""
    with open(f"/proc/{pid}/environ", "rb") as environ:
        entries = environ.read().decode(errors="replace").split("\0")
    return dict(entry.split("=", 1) for entry in entries if "=" in entry)


def descriptors_of(pid):
    """The targets of process pid's open file descriptors."""
    directory = f"/proc/{pid}/fd"
    targets = []
    for fd in os.listdir(directory):
        try:
            targets.append(os.readlink(os.path.join(directory, fd)))
        except FileNotFoundError:
            pass
    return sorted(targets)
