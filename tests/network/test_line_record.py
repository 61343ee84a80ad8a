"""comtest-ports record and wiring with COM1 on RFC 2217 servers on
127.0.0.1, in a mount namespace where this machine's serial devices are
/dev/null: the scripted server's pulses with their arrival times and delta
bits, pyserial's server on loop:// (CTS follows RTS, DSR DTR, DCD on) and
ser2net in front of it, a server that goes away and comes back, and the
exit codes of conditions, timeouts and wrong command lines. How long each
real server takes to report a change is printed, as measured."""

import json
import os
import subprocess
import time
import unittest

from harness.hidden_ports import hidden
from harness.network_servers import PyserialServer, ScriptedServer, Ser2net, free_port

PORTS = os.environ["COMTEST_PORTS"]
# Bounds only a hang exceeds.
RUN_BOUND = 30


def ports(url, *arguments, wait=True):
    """comtest-ports with COM1 on url; the finished run, or the process."""
    env = dict(os.environ, PORT_COM1=url)
    command = hidden([PORTS, *arguments])
    if not wait:
        return subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return subprocess.run(command, env=env, capture_output=True, text=True, timeout=RUN_BOUND)


def events(stdout):
    return [json.loads(line) for line in stdout.splitlines() if line.strip()]


def of(recorded, kind):
    return [event for event in recorded if event["event"] == kind]


def report_delay(test, url):
    """Seconds from the open, which lowers RTS, to the arrival of the report
    that CTS followed."""
    run = ports(url, "record", "COM1", "--json", "--rts", "0", "--until", "CTS=0", "--timeout", "10")
    test.assertEqual(run.returncode, 0, run.stderr)
    recorded = events(run.stdout)
    test.assertEqual(of(recorded, "end")[0]["end"], "met")
    edge = [e for e in of(recorded, "edge") if e["line"] == "CTS"][-1]
    return edge["elapsed"] - of(recorded, "open")[0]["elapsed"]


class Reports(unittest.TestCase):

    def test_each_report_is_an_event_at_its_arrival_and_delta_bits_count(self):
        with ScriptedServer("pulses") as server:
            run = ports(server.url(), "record", "COM1", "--json", "--for", "1.5")
        self.assertEqual(run.returncode, 0, run.stderr)
        recorded = events(run.stdout)
        changes = [(e["event"], e["line"], e["level"], e["unseen"]) for e in recorded if e["event"] in ("edge", "counted")]
        self.assertEqual(changes, [("edge", "CTS", 0, 0), ("edge", "CTS", 1, 0), ("counted", "DSR", 1, 2),
                                   ("counted", "RI", 0, 2)])
        arrivals = [e["elapsed"] for e in recorded if e["event"] in ("edge", "counted")]
        print(f"\nscripted server: reports sent 0.1 s apart arrived at {', '.join(f'{t:.3f}' for t in arrivals)} s")
        # In the order sent, each after the one before.
        self.assertEqual(arrivals, sorted(arrivals))
        end = of(recorded, "end")[0]
        self.assertEqual(end["edges"], {"CTS": 2, "DSR": 2, "DCD": 0, "RI": 2})
        self.assertEqual(end["never_moved"], ["DCD"])


class RealServers(unittest.TestCase):

    def test_pyserial_and_ser2net_report_the_change_an_output_makes(self):
        # A server of its own for each, whose loop:// starts with RTS on.
        direct, through = [], []
        for _ in range(3):
            with PyserialServer() as server:
                direct.append(report_delay(self, server.url()))
            with PyserialServer() as server, Ser2net(f"telnet(rfc2217),tcp,127.0.0.1,{server.port}") as front:
                through.append(report_delay(self, front.url()))
        print(f"\nCTS reported after RTS was lowered: pyserial's server {', '.join(f'{d:.3f}' for d in direct)} s; "
              f"ser2net in front of it {', '.join(f'{d:.3f}' for d in through)} s")

    def test_a_condition_not_met_in_time_exits_1(self):
        with PyserialServer() as server:
            run = ports(server.url(), "record", "COM1", "--json", "--until", "CTS=0,DSR=1", "--timeout", "1")
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertEqual(of(events(run.stdout), "end")[0]["end"], "timeout")

    def test_the_wiring_check_on_loop_and_through_ser2net_which_tells_late(self):
        with PyserialServer() as server:
            direct = ports(server.url(), "wiring", "COM1", "--json")
            with Ser2net(f"telnet(rfc2217),tcp,127.0.0.1,{server.port}") as front:
                through = ports(front.url(), "wiring", "COM1", "--json")
        for run in direct, through:
            self.assertEqual(run.returncode, 0, run.stderr)
            finding = json.loads(run.stdout)
            self.assertEqual(finding["finding"], "loopback-dcd-held")
            self.assertEqual(finding["follows"], {"CTS": "RTS", "DSR": "DTR", "DCD": "held", "RI": "nothing"})

    def record_across_a_loss(self, back, *arguments):
        """A record on pyserial's server, which is killed a second in, and
        started again a second later if back; the record's exit status and
        events."""
        with PyserialServer() as server:
            record = ports(server.url(), "record", "COM1", "--json", *arguments, wait=False)
            try:
                time.sleep(1)
                server.kill()
                if back:
                    time.sleep(1)
                    server.start()
                stdout, stderr = record.communicate(timeout=RUN_BOUND)
            finally:
                record.kill()
        return record.returncode, stderr, events(stdout)

    def test_a_lost_server_is_an_event_and_the_record_goes_on_when_it_is_back(self):
        status, stderr, recorded = self.record_across_a_loss(True, "--for", "6")
        self.assertEqual(status, 0, stderr)
        kinds = [e["event"] for e in recorded if e["event"] in ("open", "gone", "back", "end")]
        self.assertEqual(kinds, ["open", "gone", "back", "end"])
        self.assertEqual(of(recorded, "end")[0]["end"], "duration")

    def test_waiting_for_a_condition_a_lost_server_exits_1(self):
        status, stderr, recorded = self.record_across_a_loss(False, "--until", "CTS=0", "--timeout", "20")
        self.assertEqual(status, 1, stderr)
        self.assertEqual(of(recorded, "end")[0]["end"], "gone")


class ExitCodes(unittest.TestCase):

    def test_a_port_that_does_not_open_exits_1_and_a_wrong_command_line_2(self):
        nowhere = f"rfc2217://127.0.0.1:{free_port()}"
        cases = [
            (["record", "COM1", "--for", "1"], 1, "did not open: connection refused"),
            (["wiring", "COM1"], 1, "did not open: connection refused"),
            (["record", "COM1", "--until", "DSR"], 2, "--until takes lines and levels"),
            (["record", "COM1", "--until", "TXD=1"], 2, "--until takes lines and levels"),
            (["record", "COM1", "--timeout", "5"], 2, "--timeout goes with --until"),
            (["record", "COM1", "--for", "-1"], 2, "--for takes seconds"),
            (["record", "COM1", "--dtr", "2"], 2, "--dtr takes 0 or 1"),
            (["record", "LPT1"], 2, "is not a port name"),
            (["wiring"], 2, "wiring takes one port"),
        ]
        for arguments, status, said in cases:
            with self.subTest(" ".join(arguments)):
                run = ports(nowhere, *arguments)
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertIn(said, run.stderr)


if __name__ == "__main__":
    unittest.main()
