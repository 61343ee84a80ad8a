"""The real port library against each kind of RFC 2217 server the suite
has, each recording what reaches the device behind it: the scripted
server in its strict mode (every command read in the RFC's fixed form, as
the simplest servers read them), pyserial's server, and ser2net in front
of pyserial's. Against each: nothing reaches the data line, DTR and RTS
reach the device, a connection with steady lines holds for 30 s with no
reconnection, and a level asked for while the server was gone is the
device's once it is back."""

import contextlib
import os
import time
import unittest

from harness.network_servers import PyserialServer, ScriptedServer, Ser2net
from harness.port_driver import PortDriver

DRIVER = os.environ["PORT_DRIVER"]
HOLD_S = 30
# Only a fault takes this long: a level that never reaches the device, a
# reconnection that never comes.
EVENT_S = 20
SERVERS = ("strict", "pyserial", "ser2net")


@contextlib.contextmanager
def served(name):
    """The server of that name, to drive and to stop, and the device record
    of the server behind it: its own, or pyserial's behind ser2net."""
    with contextlib.ExitStack() as stack:
        if name == "ser2net":
            behind = stack.enter_context(PyserialServer(recorded=True))
            server = stack.enter_context(Ser2net(f"telnet(rfc2217),tcp,127.0.0.1,{behind.port}"))
            yield server, behind.record
            return
        server = stack.enter_context(ScriptedServer("strict", recorded=True) if name == "strict"
                                     else PyserialServer(recorded=True))
        yield server, server.record


def outputs(lines):
    """DTR and RTS as the device has them after lines of its record; None
    for one not set in them."""
    levels = {"DTR": None, "RTS": None}
    for line in lines:
        words = line.split()
        if words[0] in levels:
            levels[words[0]] = int(words[1])
    return levels


def data(lines):
    return [line for line in lines if line.startswith("data ")]


def reading_until(driver, condition):
    """Reads the lines as the ticks do until condition() holds or EVENT_S
    pass; whether it held."""
    deadline = time.monotonic() + EVENT_S
    while not condition():
        if time.monotonic() > deadline:
            return False
        driver.step("POLL 200")
    return True


class KeepsToTheProtocol(unittest.TestCase):

    def test_levels_reach_the_device_and_nothing_its_data_line_also_across_a_reconnection(self):
        for name in SERVERS:
            with self.subTest(name), served(name) as (server, record), PortDriver(DRIVER, server.url()) as driver:
                self.assertEqual(driver.open()[0], "1", driver.errors())
                for step in ("DTR 0", "RTS 0", "DTR 1", "RTS 1"):
                    line, level = step.split()
                    driver.step(step)
                    self.assertTrue(reading_until(driver, lambda: outputs(record.lines())[line] == int(level)),
                                    f"{step} did not reach the device: {record.lines()}")

                # Asked for while the server is gone: the device's once it
                # is back, and the first each line gets.
                server.kill()
                self.assertTrue(reading_until(driver, lambda: "went away" in driver.errors()), driver.errors())
                driver.step("DTR 0")
                since = len(record.lines())
                server.start()
                self.assertTrue(reading_until(driver, lambda: "is back" in driver.errors()), driver.errors())
                self.assertTrue(reading_until(driver, lambda: outputs(record.lines()[since:])["DTR"] == 0),
                                f"the level asked for while gone: {record.lines()[since:]}")
                if name != "ser2net":
                    # What the library sent once it was back, in order (ser2net
                    # sends what it will to the port behind it), once the
                    # server has written down three of them.
                    def sent():
                        return [line for line in record.lines()[since:] if line.split()[0] in ("DTR", "RTS", "ask")]
                    self.assertTrue(reading_until(driver, lambda: len(sent()) >= 3), record.lines()[since:])
                    self.assertEqual(sent()[:3], ["DTR 0", "RTS 1", "ask"], record.lines()[since:])
                self.assertEqual(data(record.lines()), [])


class HoldsWithSteadyLines(unittest.TestCase):

    def test_a_connection_to_each_server_holds_with_no_reconnection(self):
        # All three at once: the hold is the same 30 s for each.
        with contextlib.ExitStack() as stack:
            held = {}
            for name in SERVERS:
                server, record = stack.enter_context(served(name))
                driver = stack.enter_context(PortDriver(DRIVER, server.url()))
                self.assertEqual(driver.open()[0], "1", f"{name}: {driver.errors()}")
                held[name] = (driver, record)
            for driver, _ in held.values():
                driver.send(f"POLL {HOLD_S * 1000}")
            for name, (driver, record) in held.items():
                with self.subTest(name):
                    self.assertEqual(driver.answer()[0], "1110")
                    self.assertNotIn("went away", driver.errors())
                    if name != "ser2net":  # which connects to the port behind it as it likes
                        self.assertEqual(record.lines().count("connect"), 1, record.lines())
                    self.assertEqual(data(record.lines()), [])


if __name__ == "__main__":
    unittest.main()
