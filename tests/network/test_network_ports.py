"""The real port library with COM1 on an RFC 2217 server on 127.0.0.1,
through its C interface (port-driver), in a mount namespace where this
machine's serial devices are /dev/null: a scripted server for what real
servers rarely do, pyserial's server on loop:// (CTS follows RTS, DSR
follows DTR, DCD on), and ser2net in front of it."""

import os
import time
import unittest

from harness.network_servers import PyserialServer, ScriptedServer, Ser2net, free_port
from harness.port_driver import PortDriver

DRIVER = os.environ["PORT_DRIVER"]
# Bounds only a fault exceeds: a hang, or a reconnection that never comes.
CALL_BOUND = 1.0
OPEN_BOUND = 10.0


def driver_on(url):
    """port-driver with COM1 on a URL."""
    return PortDriver(DRIVER, url)


class OpeningFails(unittest.TestCase):

    def test_each_server_that_does_not_serve_says_why(self):
        cases = [
            ("refuses", "the server does not speak RFC 2217; name the server's RFC 2217 port (with ser2net, one "
                        "whose accepter is telnet(rfc2217),tcp,PORT)"),
            ("silent", "no answer within 5 s; check that the machine serving {url} is on and can be reached from "
                       "here"),
            ("other-values", "the server set 19200 baud, not 9600; let the server take the line settings from its "
                             "client (with ser2net, no settings of its own for the port)"),
            ("banner", 'the server says "Port already in use"; another client has the port: close it, then start '
                       'again'),
            ("cut", "the server closed the connection"),
        ]
        for behaviour, why in cases:
            with self.subTest(behaviour), ScriptedServer(behaviour) as server, driver_on(server.url()) as driver:
                why = why.format(url=server.url())
                started = time.monotonic()
                result, _ = driver.open()
                took = time.monotonic() - started
                self.assertEqual(result, "0")
                self.assertLess(took, OPEN_BOUND)
                self.assertIn(f"port: COM1 ({server.url()}) did not open: {why}\n", driver.errors())
                # A port that did not open is not tried again, and reads nothing.
                self.assertEqual(driver.step("LINES"), ["0000"])

    def test_no_server_and_no_such_url(self):
        port = free_port()
        for url, why in [(f"rfc2217://127.0.0.1:{port}", "connection refused; start the server, or check that "
                                                          f"rfc2217://127.0.0.1:{port} is the port it serves"),
                         ("rfc2217://127.0.0.1:0", 'the port "0" is not a number 1 to 65535'),
                         ("rfc2217://[::1:7", 'no "]" after the IPv6 address')]:
            with self.subTest(url), driver_on(url) as driver:
                self.assertEqual(driver.open()[0], "0")
                self.assertIn(f"did not open: {why}\n", driver.errors())


class ScriptedServers(unittest.TestCase):

    def test_a_server_that_loses_the_first_settings_gets_them_again(self):
        with ScriptedServer("forgetful") as server, driver_on(server.url()) as driver:
            self.assertEqual(driver.open()[0], "1")
            self.assertEqual(driver.wait("1110"), "1110")

    def test_data_flooding_in_is_dropped_without_holding_up_a_tick(self):
        with ScriptedServer("flood") as server, driver_on(server.url()) as driver:
            self.assertEqual(driver.open()[0], "1")
            read, slowest_us = driver.step("POLL 2000")
            self.assertEqual(read, "1110")
            before = driver.resident_kib()
            read, slowest_us = driver.step("POLL 2000")
            self.assertEqual(read, "1110")
            self.assertLess(int(slowest_us), CALL_BOUND * 1e6)
            self.assertLess(driver.resident_kib() - before, 16 * 1024, "memory grows with the data")

    def test_a_server_that_stops_without_a_word_is_noticed_and_found_again(self):
        with ScriptedServer("good") as server, driver_on(server.url()) as driver:
            self.assertEqual(driver.open()[0], "1")
            self.assertEqual(driver.wait("1110"), "1110")
            server.stop()
            read, slowest_us = driver.step("POLL 1000")
            self.assertLess(int(slowest_us), CALL_BOUND * 1e6, "a tick waits for a server that is stopped")
            self.assertEqual(driver.wait("0000"), "0000")
            self.assertIn(f"port: COM1 ({server.url()}) went away: no answer for 8 s\n", driver.errors())
            server.resume()
            self.assertEqual(driver.wait("1110"), "1110")
            self.assertIn(f"port: COM1 ({server.url()}) is back\n", driver.errors())


class Pyserial(unittest.TestCase):

    def test_lines_follow_the_outputs_and_come_back_with_the_server(self):
        with PyserialServer() as server, driver_on(server.url()) as driver:
            self.assertEqual(driver.open()[0], "1")
            driver.step("DTR 1")
            driver.step("RTS 1")
            self.assertEqual(driver.wait("1110"), "1110")
            driver.step("RTS 0")
            self.assertEqual(driver.wait("0110"), "0110")
            server.kill()
            self.assertEqual(driver.wait("0000"), "0000")
            self.assertIn(f"port: COM1 ({server.url()}) went away: ", driver.errors())
            # Asked for while it is gone, and held for when it is back.
            driver.step("DTR 0")
            server.start()
            self.assertEqual(driver.wait("0010"), "0010")
            driver.step("RTS 1")
            self.assertEqual(driver.wait("1010"), "1010")
            self.assertEqual(driver.errors().count("is back"), 1)
            self.assertEqual(driver.errors().count("OPENCOM"), 0)


class Ser2netInFront(unittest.TestCase):

    def test_opens_and_turns_a_second_client_away(self):
        with PyserialServer() as behind, \
                Ser2net(f"telnet(rfc2217),tcp,127.0.0.1,{behind.port}") as server, \
                driver_on(server.url()) as first:
            self.assertEqual(first.open()[0], "1", first.errors())
            with driver_on(server.url()) as second:
                self.assertEqual(second.open()[0], "0")
                self.assertIn(f'port: COM1 ({server.url()}) did not open: the server says "Port already in use"; '
                              'another client has the port: close it, then start again\n', second.errors())


if __name__ == "__main__":
    unittest.main()
