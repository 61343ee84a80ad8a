"""The benchmark's arithmetic (bench_statistics.py): medians as the tables
show them, ratios and counts a tick, calls read from a callgrind profile,
and the tables worked out of a work directory as bench.sh leaves it."""

import os
import tempfile
import unittest
from types import SimpleNamespace

from harness.bench_statistics import Measured, Profile, median, per, ratio, tables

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
                              "floor_ticks": 20, "before_rev": "", "before_commit": "", **changed})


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
        self.assertEqual([len(line.split(" | ")) for line in rows], [5] * 36 + [8] * 8)
        self.assertIn("before: main, abc123", printed)
        self.assertIn("quick run", printed)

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


if __name__ == "__main__":
    unittest.main()
