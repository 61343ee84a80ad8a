"""One run of a QEMU guest in software emulation: its console on QEMU's
standard input and output (the guest's ttyS0), its monitor (QMP) on a
socket for acting on its hardware from outside, and a bound on the run."""

import json
import os
import queue
import socket
import subprocess
import tempfile
import threading
import time

QEMU = "qemu-system-x86_64"
# A firmware that goes straight to the kernel, several seconds sooner than
# the default BIOS under emulation.
QUICK_FIRMWARE = "/usr/share/qemu/qboot.rom"


class MachineError(Exception):
    pass


class GuestMachine:
    def __init__(self, kernel, initrd, scratch, devices=(), command_line="", memory_mib=768, network="none"):
        self.qmp_path = os.path.join(scratch, "qmp.sock")
        self.command = [
            QEMU, "-machine", "pc", "-accel", "tcg", "-m", str(memory_mib), "-smp", "1",
            "-nodefaults", "-no-user-config", "-display", "none", "-no-reboot", "-nic", network,
            "-chardev", "stdio,id=console,signal=off", "-serial", "chardev:console",
            # The guest's ttyS1: a 16550 with nothing behind it.
            "-serial", "null",
            "-qmp", f"unix:{self.qmp_path},server=on,wait=off",
            "-kernel", kernel, "-initrd", initrd,
            "-append", f"console=ttyS0 quiet loglevel=3 panic=-1 {command_line}".strip(),
        ]
        if os.path.exists(QUICK_FIRMWARE):
            self.command[1:1] = ["-bios", QUICK_FIRMWARE]
        for device in devices:
            self.command += device
        self.console = []
        self._lines = queue.Queue()
        self._stderr = tempfile.TemporaryFile(mode="w+")
        # What QEMU wrote on its standard error, once closed.
        self.stderr_text = ""
        self._process = None
        self._qmp = None
        self._events = []

    def start(self):
        self.started = time.monotonic()
        try:
            self._process = subprocess.Popen(self.command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                             stderr=self._stderr)
        except OSError as error:
            raise MachineError(f"{QEMU} does not start: {error}")
        threading.Thread(target=self._read_console, daemon=True).start()

    def _read_console(self):
        for raw in self._process.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            self.console.append(line)
            self._lines.put(line)
        self._lines.put(None)

    def lines(self, deadline):
        """The console's lines as they come, until the guest ends; raises
        MachineError when the deadline (monotonic) passes first."""
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise MachineError("the guest ran out of time")
            try:
                line = self._lines.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                return
            yield line

    def type_line(self, text):
        """A line on the guest console's input."""
        self._process.stdin.write(text.encode() + b"\n")
        self._process.stdin.flush()

    def exit_status(self, timeout=30):
        try:
            return self._process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    # The monitor ------------------------------------------------------------

    def _connect(self):
        deadline = time.monotonic() + 30
        while True:
            try:
                connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                connection.connect(self.qmp_path)
                break
            except OSError:
                connection.close()
                if time.monotonic() > deadline or self._process.poll() is not None:
                    raise MachineError("the monitor socket did not open")
                time.sleep(0.1)
        connection.settimeout(30)
        self._qmp = connection.makefile("rw")
        self._receive()  # the greeting
        self.execute("qmp_capabilities")

    def _receive(self):
        line = self._qmp.readline()
        if not line:
            raise MachineError("the monitor closed")
        return json.loads(line)

    def execute(self, command, **arguments):
        """Runs a monitor command; its result, or MachineError."""
        if self._qmp is None and command != "qmp_capabilities":
            self._connect()
        request = {"execute": command}
        if arguments:
            request["arguments"] = arguments
        self._qmp.write(json.dumps(request) + "\n")
        self._qmp.flush()
        while True:
            message = self._receive()
            if "event" in message:
                self._events.append(message)
            elif "error" in message:
                raise MachineError(f"{command}: {message['error'].get('desc', message['error'])}")
            elif "return" in message:
                return message["return"]

    def wait_for_event(self, name, timeout=30, **data):
        """The monitor's event of that name whose data has the given values."""
        deadline = time.monotonic() + timeout
        while True:
            for event in self._events:
                if event["event"] == name and all(event.get("data", {}).get(k) == v for k, v in data.items()):
                    self._events.remove(event)
                    return event
            if time.monotonic() > deadline:
                raise MachineError(f"no {name} event")
            self._events.append(self._receive())

    # The end ----------------------------------------------------------------

    def close(self):
        if self._process and self._process.poll() is None:
            self._process.kill()
            self._process.wait()
        if self._qmp:
            try:
                self._qmp.close()
            except OSError:
                pass
        self._stderr.seek(0)
        self.stderr_text = self._stderr.read()
        self._stderr.close()
