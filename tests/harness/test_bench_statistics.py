"""The benchmark's arithmetic (bench_statistics.py): medians as the tables
show them, ratios and counts a tick, calls read from a callgrind profile,
and the tables worked out of a work directory as bench.sh leaves it."""

import os
import tempfile
import unittest
from types import SimpleNamespace

from harness.bench_statistics import (Measured, Profile, libraries, median, median_worst, per, ratio, sockets, tables,
                                      toggle, waited)

# A profile as callgrind writes it, names compressed: "(id) name" on first
# use, "(id)" after; calls= counts the calls of the cfn= above it.
PROFILE = """\
version: 1
creator: callgrind-3.19.0
events: Ir
fn=(1) main
cfn=(2) TForm1::Timer1Timer(TObject*)
calls=3 0
0 900
cfn=(3) CTS
calls=12 0
0 120
fn=(2)
cfn=(3)
calls=3 0
0 30
cfn=(4) TLabel::paintEvent(QPaintEvent*)
calls=2 0
0 50
summary: 4500
totals: 4500
"""


def settings(**changed):
    return SimpleNamespace(**{"quick": True, "starts": 10, "memories": 3, "wait_seconds": 10, "changes": 30,
                              "floor_ticks": 20, "opens": 10, "toggles": 10, "reconnects": 3, "before_rev": "",
                              "before_commit": "", **changed})


class ArithmeticTest(unittest.TestCase):

    def test_median_as_written_or_the_mean_of_the_middle_two(self):
        for figures, expected in [([], "n/a"), (["7"], "7"), (["3.250", "1.000", "2.500"], "2.500"),
                                  (["1", "2"], "1.5"), (["10.000", "20.500", "9.5", "30"], "15.25"),
                                  (["100", "300"], "200"), (["1.000001", "1.000002"], "1")]:
            with self.subTest(figures=figures):
                self.assertEqual(median(figures), expected)

    def test_ratio_and_per_tick(self):
        for a, b, expected_ratio, expected_per in [("3", "2", "1.50", "2"), ("5", "2", "2.50", "2"),
                                                   ("7", "2", "3.50", "4"), ("-", "5", "-", "-"), ("5", "-", "-", "-"),
                                                   ("3", "0", "n/a", "n/a"), ("5", "n/a", "n/a", "n/a"),
                                                   ("", "4", "n/a", "n/a"), ("-8", "4", "-2.00", "-2")]:
            with self.subTest(a=a, b=b):
                self.assertEqual((ratio(a, b), per(a, b)), (expected_ratio, expected_per))

    def test_calls_of_a_profile_by_name_and_by_prefix(self):
        with tempfile.NamedTemporaryFile("w", suffix=".cg") as file:
            file.write(PROFILE)
            file.flush()
            profile = Profile(file.name)
            self.assertEqual(profile.calls_of("CTS"), 15)
            self.assertEqual(profile.calls_of("CTS "), 0)
            self.assertEqual(profile.calls_like("TForm1::Timer1Timer("), 3)
            self.assertEqual(profile.calls_like("TLabel::paintEvent("), 2)
            self.assertEqual(profile.total(), "4500")

    def test_median_and_worst_with_the_failures_counted(self):
        for figures, expected in [(None, "-"), ([], "n/a"), (["-", "-"], "n/a"), (["45", "51", "44"], "45 / 51"),
                                  (["2", "-", "5", "3"], "3 / 5, 1 failed")]:
            with self.subTest(figures=figures):
                self.assertEqual(median_worst(figures), expected)
        # The port driver's median and longest change to read, -1 for a change never read.
        self.assertEqual([toggle(None), toggle([]), toggle(["158 270"]), toggle(["560 -1"])],
                         ["-", "n/a", "158 / 270", "560 / none within 10 s"])

    def test_a_minute_of_waiting_from_two_readings(self):
        socket = "ESTAB 0 0 127.0.0.1:5 127.0.0.1:6 bbr rtt:0.5/0.3 bytes_sent:{} bytes_acked:999 bytes_received:{}"
        for lines, expected in [
                (None, ("-", "-")),
                (["0.000 100000000", "10.000 110000000"], ("60.00", "-")),  # a device: no socket
                (["0.010 0 " + socket.format(200, 300), "30.010 5000000 " + socket.format(1100, 2300)],
                 ("10.00", "1800 / 4000")),
                # ss leaves out a count that is still 0
                (["0.000 0 ESTAB 0 0 bbr", "20.000 0 ESTAB 0 0 bbr bytes_received:10"], ("0.00", "0 / 30")),
                (["0.000 0"], ("n/a", "n/a"))]:
            with self.subTest(lines=lines):
                self.assertEqual(waited(lines), expected)

    def test_libraries_and_sockets_of_a_process(self):
        maps = ["55d0-55e0 r--p 00000000 08:01 1 /usr/bin/comtest",
                "7f00-7f10 r--p 00000000 08:01 2 /usr/lib/x86_64-linux-gnu/libQt6Core.so.6.4.2",
                "7f10-7f20 r-xp 00001000 08:01 2 /usr/lib/x86_64-linux-gnu/libQt6Core.so.6.4.2",
                "7f20-7f30 r--p 00000000 08:01 3 /work/build/platform/port/libport.so",
                "7f30-7f40 r--p 00000000 08:01 4 /usr/lib/plugins/platforms/libqxcb.so (deleted)",
                "7f40-7f50 r--p 00000000 08:01 5 /usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf",
                "7f50-7f60 rw-p 00000000 00:00 0 ", "7ffc-7ffd rw-p 00000000 00:00 0 [stack]"]
        self.assertEqual(libraries(maps), "3")
        self.assertEqual(libraries(None), "-")
        fds = ["/dev/null", "socket:[1001]", "pipe:[7]", "socket:[1002]", "anon_inode:[eventfd]"]
        inet = ["sl local_address rem_address st tx_queue rx_queue tr tm->when retrnsmt uid timeout inode",
                "0: 0100007F:9C40 0100007F:0BB8 01 00000000:00000000 00:00000000 00000000 0 0 1002 1 0 20 4 30 10 -1",
                "1: 0100007F:0BB8 0100007F:9C40 01 00000000:00000000 00:00000000 00000000 0 0 4444 1 0 20 4 30 10 -1"]
        self.assertEqual(sockets(fds, inet), "2 / 1")
        self.assertEqual(sockets(fds, None), "2 / 0")
        self.assertEqual(sockets(None, inet), "-")


class TablesTest(unittest.TestCase):

    def setUp(self):
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        self.work = work.name

    def write(self, name, text):
        with open(os.path.join(self.work, name), "w", encoding="utf-8") as file:
            file.write(text)

    def test_a_run_that_measured_nothing_shows_both_tables_whole(self):
        printed = tables(Measured(self.work), settings(before_rev="main", before_commit="abc123"))
        rows = [line for line in printed.splitlines() if line.startswith("| ")]
        self.assertEqual([len(line.split(" | ")) for line in rows], [5] * 37 + [8] * 11 + [7] * 11 + [5] * 5)
        self.assertIn("before: main, abc123", printed)
        self.assertIn("quick run", printed)
        # What the revision beside this one did not measure is n/a; what
        # does not apply to it, and what this one did not measure, "-".
        cells = {line.split(" | ")[0][2:]: line.split(" | ")[1:] for line in rows}
        self.assertEqual(cells["OPENCOM, median / worst of 10, a new process each (ms)"],
                         ["-", "-", "-", "n/a", "n/a", "- |"])
        self.assertEqual(cells["bytes a minute, sent / received"][:5], ["-", "-", "-", "-", "n/a"])

    def test_figures_of_a_run(self):
        for name, figures in [("start-comtest", "120.500\n130.500\n"), ("start-bare", "100.000\n"),
                              ("rss-comtest", "52000\n50000\n51000\n"), ("rss-bare", "40000\n"),
                              ("latency", "40.100\n-\n60.300\n50.200\n")]:
            self.write(name, figures)
        self.write("hold-comtest", "pid=12\ncpu_ms_per_minute=12.34 utime_stime_ms_per_minute=1.0 seconds=10.00\n")
        self.write("floor-schedstat", "1000000000 1012000000\n")
        self.write("maps-pty", "321\n")
        printed = tables(Measured(self.work), settings())
        cells = {}  # the cells of each row by its figure, the first table's where both have it
        for line in printed.splitlines():
            if line.startswith("| "):
                cells.setdefault(line.split(" | ")[0][2:], line.split(" | ")[1:])
        self.assertEqual(cells["start-up to window mapped, median of 10 (ms)"][:3], ["125.5", "100.000", "1.25"])
        self.assertEqual(cells["peak resident memory, median of 3 (KiB)"][:3], ["51000", "40000", "1.27"])
        self.assertEqual(cells["CPU waiting, lines unchanged (ms a minute, 10 s measured)"][:2],
                         ["12.34", "- (bare window), 72.00 (4 ioctls every 100 ms)"])
        self.assertEqual(cells["latency, line change to label on screen, median of 30 (ms)"][0], "50.200")
        self.assertEqual(cells["latency, worst of 30 (ms)"][0], "60.300")
        self.assertEqual(cells["latency, changes not seen within 1 s"][0], "1")
        self.assertEqual(cells["mappings once the window is up"][0], "321")

    def test_the_com_ports_window_beside_the_line_tester(self):
        for name, figures in [("start-ports-window", "90\n110\n"), ("start-comtest-pty", "50\n"),
                              ("rss-ports-window", "60000\n"), ("rss-comtest-pty", "30000\n"),
                              ("hold-ports-window", "pid=7\ncpu_ms_per_minute=6.00 seconds=10.00\n"),
                              ("hold-pty", "pid=8\ncpu_ms_per_minute=60.00 seconds=10.00\n")]:
            self.write(name, figures)
        printed = tables(Measured(self.work), settings())
        table = printed[printed.index("The COM ports window"):]
        cells = {line.split(" | ")[0][2:]: line.split(" | ")[1:4] for line in table.splitlines() if line.startswith("| ")}
        self.assertEqual(cells["start-up to window mapped, median of 10 (ms)"], ["100", "50", "2.00"])
        self.assertEqual(cells["peak resident memory, median of 3 (KiB)"], ["60000", "30000", "2.00"])
        self.assertEqual(cells["CPU waiting, nothing changing, 10 s side by side (ms a minute)"], ["6.00", "60.00", "0.10"])

    def test_a_network_port_and_xwayland(self):
        for name, text in [("open-pyserial", "3\n2\n5\n"), ("open-before-pyserial", "-\n-\n"),
                           ("toggle-pyserial", "158 270\n"),
                           ("reconnect-pyserial", "806\n-\n861\n"), ("start-before", "80\n"),
                           ("xwayland-skipped", "skipped: weston is not installed\n")]:
            self.write(name, text)
        printed = tables(Measured(self.work), settings(before_rev="main", before_commit="abc123"))
        cells = {line.split(" | ")[0][2:]: line.split(" | ")[1:] for line in printed.splitlines()
                 if line.startswith("| ")}
        self.assertEqual(cells["OPENCOM, median / worst of 10, a new process each (ms)"][:5],
                         ["-", "3 / 5", "-", "n/a", "n/a"])
        self.assertEqual(cells["change to read: RTS turned over between two ticks until CTS reads it, median / worst "
                               "of 10 (ms)"][:5], ["-", "158 / 270", "-", "-", "n/a"])
        self.assertEqual(cells["reconnect: the server started again to the lines read back, median / worst of 3 "
                               "(ms)"][1], "833.5 / 861, 1 failed")
        # Under XWayland, skipped: no figure, not even the other revision's.
        self.assertIn("start-up under weston's XWayland: skipped: weston is not installed", printed.splitlines())
        self.assertEqual(cells["start-up under weston's XWayland, median of 10 (ms; ratio to the same on X11)"][:4],
                         ["-", "-", "-", "-"])


if __name__ == "__main__":
    unittest.main()
