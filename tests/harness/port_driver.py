"""The port library's C interface as tests/network/port-driver drives it, a
line of standard input a step, with COM1 on a device or an RFC 2217 URL, in
a mount namespace where this machine's serial devices are /dev/null and no
port map of the user's is read."""

import os
import subprocess
import tempfile

from harness.hidden_ports import hidden

SETTINGS = "COM1:9600,N,8,1"
# How long a WAIT goes on at most: only a fault takes this long, a hang or
# a reconnection that never comes.
EVENT_MS = 20000


class PortDriver:
    """One port-driver, program, with COM1 on device; under wrapper
    (valgrind) where one is given, and on another port library where
    library names its directory."""

    def __init__(self, program, device, library=None, wrapper=()):
        self.stderr = tempfile.TemporaryFile(mode="w+")
        env = dict(os.environ, PORT_COM1=device, XDG_CONFIG_HOME="/nonexistent/no-config-for-port-driver")
        if library:
            env["LD_LIBRARY_PATH"] = library
        self.process = subprocess.Popen(hidden([*wrapper, program]), env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self.stderr, text=True, bufsize=1)

    def send(self, line):
        self.process.stdin.write(line + "\n")

    def answer(self):
        """The answer to the step sent, without the step's name."""
        words = self.process.stdout.readline().split()
        if not words:
            raise AssertionError(f"port-driver ended with {self.process.wait()}: {self.errors()[-2000:]}")
        return words[1:]

    def step(self, line):
        self.send(line)
        return self.answer()

    def open(self):
        """OPENCOM with the tool's settings: its result, "1" or "0", and its
        milliseconds."""
        result, milliseconds = self.step(f"OPENCOM {SETTINGS}")
        return result, milliseconds

    def wait(self, lines, milliseconds=EVENT_MS):
        """The lines last read, once they read lines or the time is over."""
        return self.step(f"WAIT {lines} {milliseconds}")[0]

    def errors(self):
        """What the library has said on standard error so far."""
        self.stderr.seek(0)
        return self.stderr.read()

    def resident_kib(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))

    def close(self):
        """Ends it as the end of its input does; killed if it has not ended
        within a minute."""
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._release()

    def kill(self):
        self.process.kill()
        self.process.wait()
        self.process.stdin.close()
        self._release()

    def _release(self):
        self.process.stdout.close()
        self.stderr.close()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
