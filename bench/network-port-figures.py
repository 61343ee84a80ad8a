"""The figures of a port on another machine (RFC 2217) for scripts/bench.sh:
the real port library through tests/network/port-driver, with COM1 on
pyserial's server (loop://, so CTS follows RTS) or on ser2net in front of a
pseudo-terminal, both on 127.0.0.1 and started and stopped by the harness
(harness.network_servers), and on a pseudo-terminal of its own beside them.
Each driver runs where this machine's serial devices are /dev/null. What
each measurement gives goes to a file of WORK, for harness.bench_statistics:

    network-port-figures.py measure --work WORK --driver PORT_DRIVER [--before-library DIR]
        --opens N --toggles N --reconnects N --tick-seconds S
    network-port-figures.py wait --work WORK --driver PORT_DRIVER [--before-library DIR] --seconds S

measure writes open-NAME, the milliseconds of OPENCOM a line, each in a
new process ("-" for one that did not open); toggle-NAME, what the driver
said of N changes of RTS until CTS read them (median and longest, ms);
reconnect-NAME, from the server started again to the lines read back, a
time a line (ms, "-" for lines not back within 20 s); cg-reads-NAME, a
callgrind profile of the four reads alone over S seconds of reads every
100 ms. wait writes waited-NAME, with the drivers all reading every 100 ms
side by side: two lines, 2 s after they began and S seconds later, each the
seconds since the first, the CPU time of all the driver's threads (ns) and
what `ss -tin` says of its connection.

NAME is pty, pyserial or ser2net; with --before-library, the directory of
another revision's libport.so, also before-pty and, where that library
opens a network port at all, before-pyserial.
"""

import argparse
import glob
import os
import random
import subprocess
import sys
import time

from harness.network_servers import PyserialServer, Ser2net
from harness.port_driver import EVENT_MS, PortDriver
from harness.pseudo_terminal import PseudoTerminal

READS = ("CTS", "DSR", "DCD", "RI")
# Ticks settle for as long as window-stopwatch hold lets the programs beside
# them settle.
SETTLE_S = 2


def opened(driver):
    """OPENCOM's milliseconds, None when it did not open."""
    result, milliseconds = driver.open()
    return milliseconds if result == "1" else None


class Ports:
    """The pseudo-terminals and servers of each NAME; closed whole on
    leaving."""

    def __init__(self, before_library):
        self.before_library = before_library
        self.servers, self.terminals = [], []

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        for server in self.servers:
            server.close()
        for terminal in self.terminals:
            terminal.hang_up()

    def terminal(self):
        terminal = PseudoTerminal()
        self.terminals.append(terminal)
        return terminal.path

    def server(self, server):
        server.__enter__()
        self.servers.append(server)
        return server

    def names(self):
        """NAME: (device, library, server) of each."""
        pyserial = self.server(PyserialServer())
        ser2net = self.server(Ser2net(f"serialdev,{self.terminal()},9600n81,local"))
        ports = {"pty": (self.terminal(), None, None), "pyserial": (pyserial.url(), None, pyserial),
                 "ser2net": (ser2net.url(), None, ser2net)}
        if self.before_library:
            # A server serves one client at a time: another revision's has
            # one of its own.
            theirs = self.server(PyserialServer())
            ports["before-pty"] = (self.terminal(), self.before_library, None)
            ports["before-pyserial"] = (theirs.url(), self.before_library, theirs)
        return ports


def write(work, name, lines):
    with open(os.path.join(work, name), "w", encoding="utf-8") as file:
        file.writelines(f"{line}\n" for line in lines)


def opens(arguments, device, library):
    """OPENCOM's milliseconds, each in a new process, "-" for one that did
    not open."""
    times = []
    for _ in range(arguments.opens):
        with PortDriver(arguments.driver, device, library) as driver:
            times.append(opened(driver) or "-")
    return times


def toggles(arguments, device, library):
    """What the driver says of changes of RTS until CTS reads them."""
    with PortDriver(arguments.driver, device, library) as driver:
        if opened(driver) is None:
            return []
        return [" ".join(driver.step(f"TOGGLE {arguments.toggles}"))]


def reconnects(arguments, server, library):
    """Kills the server, waits for the lines to read 0, starts it again at
    a random moment within a second and times the lines back."""
    phase = random.Random(12345)
    times = []
    with PortDriver(arguments.driver, server.url(), library) as driver:
        if opened(driver) is None or driver.wait("1110") != "1110":
            return []
        for _ in range(arguments.reconnects):
            server.kill()
            driver.wait("0000")
            time.sleep(phase.random())
            server.start()
            read, milliseconds = driver.step(f"WAIT 1110 {EVENT_MS}")
            times.append(milliseconds if read == "1110" else "-")
    return times


def read_profiles(arguments, ports):
    """callgrind profiles of the four reads alone, all drivers at once: the
    counts do not depend on what runs beside them."""
    drivers = []
    try:
        for name, (device, library, _) in ports.items():
            profile = os.path.join(arguments.work, f"cg-reads-{name}")
            wrapper = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={profile}",
                       *(f"--toggle-collect={read}" for read in READS)]
            drivers.append(PortDriver(arguments.driver, device, library, wrapper))
        running = [driver for driver in drivers if opened(driver) is not None]
        for driver in running:
            driver.send(f"POLL {arguments.tick_seconds * 1000}")
        for driver in running:
            driver.answer()
    finally:
        for driver in drivers:
            driver.close()


def measure(arguments):
    with Ports(arguments.before_library) as ports:
        names = ports.names()
        for name, (device, library, _) in list(names.items()):
            times = opens(arguments, device, library)
            write(arguments.work, f"open-{name}", times)
            # What does not open (another revision's library on a network
            # port) has no other figure.
            if all(time == "-" for time in times):
                del names[name]
        for name in ("pyserial", "before-pyserial"):
            if name in names:
                url, library, server = names[name]
                write(arguments.work, f"toggle-{name}", toggles(arguments, url, library))
                write(arguments.work, f"reconnect-{name}", reconnects(arguments, server, library))
        read_profiles(arguments, names)


def cpu_ns(pid):
    """The CPU time of all the process's threads so far, in ns."""
    total = 0
    for stat in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(stat, encoding="ascii") as file:
                total += int(file.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return total


def connection(url):
    """What ss -tin says of the one connection to the server of url, on one
    line; nothing for a device."""
    if not url.startswith("rfc2217://"):
        return ""
    port = url.rsplit(":", 1)[1]
    done = subprocess.run(["ss", "-tinH", "state", "established", f"( dport = :{port} )"], capture_output=True,
                          text=True, timeout=30)
    return " ".join(done.stdout.split())


def wait(arguments):
    with Ports(arguments.before_library) as ports:
        drivers = {}
        try:
            for name, (device, library, _) in ports.names().items():
                driver = PortDriver(arguments.driver, device, library)
                if opened(driver) is None:
                    driver.kill()
                else:
                    drivers[name] = (driver, device)
            # Reads for longer than they are measured; killed once read.
            for driver, _ in drivers.values():
                driver.send(f"POLL {(SETTLE_S + arguments.seconds + 600) * 1000}")
            time.sleep(SETTLE_S)
            began = time.monotonic()

            def reading(driver, device):
                return f"{time.monotonic() - began:.3f} {cpu_ns(driver.process.pid)} {connection(device)}".rstrip()

            first = {name: reading(*both) for name, both in drivers.items()}
            time.sleep(max(0.0, began + arguments.seconds - time.monotonic()))
            for name, both in drivers.items():
                write(arguments.work, f"waited-{name}", [first[name], reading(*both)])
        finally:
            for driver, _ in drivers.values():
                driver.kill()


def main(argv):
    parser = argparse.ArgumentParser(prog="network-port-figures.py", description=__doc__.splitlines()[0])
    steps = parser.add_subparsers(dest="step", required=True)
    for step in ("measure", "wait"):
        command = steps.add_parser(step)
        command.add_argument("--work", required=True)
        command.add_argument("--driver", required=True)
        command.add_argument("--before-library", default="")
        if step == "measure":
            for name in ("opens", "toggles", "reconnects", "tick-seconds"):
                command.add_argument(f"--{name}", type=int, required=True)
        else:
            command.add_argument("--seconds", type=int, required=True)
    arguments = parser.parse_args(argv)
    (measure if arguments.step == "measure" else wait)(arguments)


if __name__ == "__main__":
    main(sys.argv[1:])
