"""RFC 2217 servers for the tests, each a process of its own on 127.0.0.1
and a port the system picks (or one found free), since other tests run
beside them: the scripted server of this package, pyserial's (from Debian's
python3-serial, through a listener of this package's own) and ser2net.
Each can be stopped (SIGSTOP, as a machine that went off without a word),
killed and started again on the same port."""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

from harness.started import Started

HOST = "127.0.0.1"
# Starting a Python server or ser2net takes a fraction of a second; this
# only bounds a hang.
START_TIMEOUT = 30


def free_port():
    """A port on 127.0.0.1 that nothing listens on now, for a server that
    cannot be told to pick its own."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind((HOST, 0))
        return probe.getsockname()[1]


def listening(port):
    """Whether something accepts connections on that port now."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.settimeout(1)
        return probe.connect_ex((HOST, port)) == 0


def serve_clients(port, serve_client):
    """For a server program of this package: listens on 127.0.0.1 and the
    port given (0: one the system picks), prints the port once it listens,
    and serves one client at a time, each answer sent at once, until it is
    ended. A client's connection that fails ends only that client."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((HOST, port))
    listener.listen(4)
    print(listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with connection:
            try:
                serve_client(connection)
            except OSError:
                pass


class Server(Started):
    """A server process: started on entering, killed on leaving."""

    def __init__(self):
        self.process = None
        self.port = None
        self.log = tempfile.TemporaryFile(mode="w+")

    def url(self):
        return f"rfc2217://{HOST}:{self.port}"

    def _start(self):
        self.start()

    def start(self):
        raise NotImplementedError

    def stop(self):
        """SIGSTOP: the connection stays, and nothing answers on it."""
        os.kill(self.process.pid, signal.SIGSTOP)

    def resume(self):
        os.kill(self.process.pid, signal.SIGCONT)

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.process and self.process.stdout:
            self.process.stdout.close()

    def output(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def close(self):
        if self.process and self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGCONT)
        self.kill()
        self.log.close()


class DeviceRecord:
    """The file a server of this package appends what reaches its device to
    (its --record: "connect", "DTR 0", "ask", "data HEX", ...), kept for as
    long as the server, across its restarts."""

    def __init__(self):
        descriptor, self.path = tempfile.mkstemp(prefix="comtest-device-")
        os.close(descriptor)

    def lines(self):
        with open(self.path, encoding="ascii") as record:
            return record.read().splitlines()

    def close(self):
        if os.path.exists(self.path):
            os.unlink(self.path)


class Record:
    """What a server's device is told, as the server appends it to the file
    of its --record (a DeviceRecord's), or nowhere."""

    def __init__(self, path):
        self.file = open(path, "a", encoding="ascii") if path else None

    def __call__(self, what):
        if self.file:
            self.file.write(what + "\n")
            self.file.flush()


class PythonServer(Server):
    """A server of this package that prints its port once it listens; with
    recorded, what reaches its device is in self.record."""

    def __init__(self, module, *arguments, recorded=False):
        super().__init__()
        self.record = DeviceRecord() if recorded else None
        self.command = [sys.executable, "-m", module, *arguments]
        if self.record:
            self.command += ["--record", self.record.path]

    def start(self):
        """Starts it, on the port it had before if it had one."""
        command = self.command + (["--port", str(self.port)] if self.port else [])
        env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=self.log, text=True)
        line = self.process.stdout.readline().strip()
        if not line.isdigit():
            self.kill()
            raise RuntimeError(f"{' '.join(command)} did not start: {self.output()}")
        self.port = int(line)

    def close(self):
        super().close()
        if self.record:
            self.record.close()


class ScriptedServer(PythonServer):
    """harness.rfc2217_scripted with one of its behaviours."""

    def __init__(self, behaviour, recorded=False):
        super().__init__("harness.rfc2217_scripted", behaviour, recorded=recorded)


class PyserialServer(PythonServer):
    """pyserial's PortManager serving loop:// (CTS follows RTS, DSR DTR)."""

    def __init__(self, serial_url="loop://", recorded=False):
        super().__init__("harness.pyserial_server", serial_url, recorded=recorded)


class Ser2net(Server):
    """ser2net in the foreground with a configuration of its own: one RFC
    2217 port on 127.0.0.1 in front of a device, or of another RFC 2217
    server."""

    def __init__(self, connector):
        super().__init__()
        self.connector = connector
        self.directory = tempfile.mkdtemp(prefix="comtest-ser2net-")

    def start(self):
        if not shutil.which("ser2net"):
            raise RuntimeError("ser2net is not installed (scripts/packages/network.txt)")
        for _ in range(10):
            port = self.port or free_port()
            config = os.path.join(self.directory, "ser2net.yaml")
            with open(config, "w") as text:
                text.write(f"connection: &com1\n  accepter: telnet(rfc2217),tcp,{HOST},{port}\n"
                           f"  connector: {self.connector}\n  options:\n    kickolduser: false\n")
            self.process = subprocess.Popen(["ser2net", "-n", "-d", "-c", config], stdin=subprocess.DEVNULL,
                                            stdout=self.log, stderr=self.log)
            deadline = time.monotonic() + START_TIMEOUT
            while self.process.poll() is None and not listening(port) and time.monotonic() < deadline:
                time.sleep(0.02)
            if self.process.poll() is None and listening(port):
                self.port = port
                return
            self.kill()
            if self.port:
                break  # its own port taken meanwhile: no other will do
        raise RuntimeError(f"ser2net did not start: {self.output()}")

    def close(self):
        super().close()
        shutil.rmtree(self.directory, ignore_errors=True)
