"""The real binary on an X server with a window manager, over the test build
of the port library: its window, what the labels show, the polling, the
failure dialog, and the ways of closing, minimising and resizing."""

import tempfile
import time
import unittest

from harness.desktop import SCREEN, wait_for
from harness.icon_file import ICON_FILE, icon_argb
from harness.line_tester import (DIALOG_TITLE, LINES, MAIN_TITLE, NAME_LABELS, VALUE_LABELS, Comtest, DesktopTestCase,
                                 FakePort, cycled)
from harness.modem_lines import MAIN_WINDOW



class MainWindowTest(DesktopTestCase):

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)
        self.port = FakePort(self.directory.name)

    def start(self):
        tool = Comtest(self.desktop, self.port.env())
        self.addCleanup(tool.__exit__)
        return tool, tool.main_window()

    def close_and_expect_status_0(self, tool, window):
        self.desktop.close_window(window)
        self.assertEqual(tool.wait(), 0)
        self.assertEqual(tool.sanitizer_reports(), [])

    def assert_shows(self, window, expected):
        """The value labels come to show expected within about one tick of
        the lines being set: a screenshot begun once two more ticks have
        started after the change must show it. Counted in ticks, not time,
        so that a loaded machine does not fail it. Returns the seconds taken."""
        since, start = self.port.ticks(), time.monotonic()
        while True:
            ticks = self.port.ticks() - since
            shown = self.glyphs.shown(window)
            if shown == expected:
                return time.monotonic() - start
            self.assertLess(ticks, 3, f"lines set to {expected}, window still shows {shown} {ticks} ticks later")
            self.assertLess(time.monotonic() - start, 60, f"the tool stopped polling; it shows {shown}")

    def set_lines(self, pattern):
        """Sets the lines to results taken from pattern in turn."""
        self.port.set_lines(cycled(pattern))

    def test_window_title_place_size_icon_and_nothing_but_the_labels(self):
        tool, window = self.start()
        self.assertEqual(self.desktop.title(window), MAIN_TITLE)
        self.assertIn('"comtest"', self.desktop.property(window, "WM_CLASS"))
        # The outer size is made good once the frame is known.
        wanted = MAIN_WINDOW
        try:
            wait_for(lambda: self.desktop.outer_geometry(window) == wanted, "the window's place and size", 10)
        except AssertionError:
            pass
        self.assertEqual(self.desktop.outer_geometry(window), wanted)

        values = [int(v) for v in self.desktop.property(window, "_NET_WM_ICON", "32c").split(",")]
        width, height, argb = icon_argb(ICON_FILE)
        self.assertEqual(values[:2], [width, height], "one icon, 32 x 32")
        self.assertEqual(len(values), 2 + width * height, "one icon, 32 x 32")
        shown = [value if value >> 24 == 0xFF else 0 for value in values[2:]]
        self.assertEqual(shown, argb, "the icon is the program's own")

        # Everything of the client area outside the eight labels is plain
        # background; each label has ink of its own.
        self.set_lines([1, 0])
        self.assert_shows(window, cycled("10"))
        client = self.desktop.client_geometry(window)
        shot = self.desktop.screenshot()
        background = shot.pixel(client[0], client[1])
        labels = NAME_LABELS + VALUE_LABELS
        inside = lambda x, y: any(left <= x < left + w and top <= y < top + h for left, top, w, h in labels)
        stray = [(x - client[0], y - client[1])
                 for (x, y), rgb in shot.region_pixels(*client)
                 if rgb != background and not inside(x - client[0], y - client[1])]
        self.assertEqual(stray[:10], [], "something other than the labels is drawn")
        for left, top, w, h in labels:
            ink = [rgb for _, rgb in shot.region_pixels(client[0] + left, client[1] + top, w, h) if rgb != background]
            self.assertTrue(ink, f"the label at {left},{top} shows nothing")

        state = self.port.state()
        self.assertEqual(state["settings"], "COM1:9600,N,8,1")
        self.assertEqual((state["last.DTR"], state["last.RTS"]), ("1", "1"))
        self.close_and_expect_status_0(tool, window)

    def test_values_follow_the_lines_within_a_tick(self):
        tool, window = self.start()
        self.assert_shows(window, cycled("0"))
        # Results given to the lines in turn, and what their labels show.
        cases = [
            ([1], "1"),
            ([0], "0"),
            ([1, 0, 2, -1], "1000"),
            ([0, 1], "01"),
            ([2, -1, 1, 0], "0010"),
            ([-1, 2, 0, 1], "0001"),
        ]
        for pattern, shown in cases:
            results, expected = cycled(pattern), cycled(shown)
            with self.subTest(lines=results):
                self.set_lines(results)
                seconds = self.assert_shows(window, expected)
                print(f"lines {results}: shown as {expected} after {seconds * 1000:.0f} ms")

        # Ten ticks a second, each reading every line once, in order (CTS
        # DSR DCD RI). The bounds only catch a wrong interval (a tenth or ten
        # times the rate) or a stop; a loaded machine only makes ticks later.
        rate, closest = self.port.polling()
        print(f"polling rate: {rate:.1f} ticks/s; two ticks at most {closest * 1000:.0f} ms apart")
        self.assertLess(rate, 15)
        self.assertLess(closest, 0.5, "no two ticks within half a second: polled ten times too slowly")
        log = self.port.log()
        self.assertEqual(log[:3], ["OPENCOM", "DTR", "RTS"])
        reads = log[3:]
        reads = reads[:len(reads) // len(LINES) * len(LINES)]
        self.assertEqual(reads, LINES * (len(reads) // len(LINES)))
        self.close_and_expect_status_0(tool, window)

    def test_closing_by_the_window_manager_and_by_alt_f4(self):
        for way in ("close", "alt+F4"):
            with self.subTest(way=way):
                tool, window = self.start()
                self.assert_shows(window, cycled("0"))
                if way == "close":
                    self.desktop.close_window(window)
                else:
                    self.desktop.key(window, "alt+F4")
                self.assertEqual(tool.wait(), 0)
                self.assertEqual(tool.sanitizer_reports(), [])

    def test_minimised_it_goes_on_polling_and_restored_shows_the_latest(self):
        tool, window = self.start()
        self.assert_shows(window, cycled("0"))
        self.desktop.x("xdotool", "windowminimize", "--sync", str(window))
        # --sync waits for the window to be unmapped; the window manager
        # marks it hidden on its own time.
        wait_for(lambda: "_NET_WM_STATE_HIDDEN" in (self.desktop.property(window, "_NET_WM_STATE") or ""),
                 "the window manager to mark the window hidden")
        self.set_lines([1, 1, 0, 1])
        since = self.port.ticks()
        wait_for(lambda: self.port.ticks() >= since + 5, "polling while minimised")
        self.set_lines([0, 1, 1, 0])
        since = self.port.ticks()
        wait_for(lambda: self.port.ticks() >= since + 2, "polling while minimised")
        self.desktop.x("wmctrl", "-i", "-a", hex(window))
        wait_for(lambda: self.desktop.map_state(window) == "IsViewable", "the window to come back")
        self.assert_shows(window, cycled("0110"))
        self.close_and_expect_status_0(tool, window)

    def test_smaller_than_its_labels_it_scrolls_and_the_labels_keep_their_places(self):
        tool, window = self.start()
        self.set_lines([1, 0, 0, 1])
        self.assert_shows(window, cycled("1001"))
        full = self.desktop.client_geometry(window)
        before = self.desktop.screenshot()
        whole = before.crop(*full)

        # Too narrow for the value labels once a vertical bar takes its
        # room, too low for the last row.
        self.desktop.x("xdotool", "windowsize", "--sync", str(window), "340", "170")
        wait_for(lambda: self.desktop.client_geometry(window)[2:] == (340, 170), "the smaller size")
        small = self.desktop.client_geometry(window)
        shot = self.desktop.screenshot()
        background = shot.pixel(small[0], small[1])
        right = [shot.pixel(small[0] + 336, small[1] + y) for y in range(120)]
        bottom = [shot.pixel(small[0] + x, small[1] + 166) for x in range(150)]
        self.assertTrue(any(rgb != background for rgb in right), "no vertical scroll bar")
        self.assertTrue(any(rgb != background for rgb in bottom), "no horizontal scroll bar")
        for left, top, w, h in NAME_LABELS[:3]:
            self.assertEqual(shot.crop(small[0] + left, small[1] + top, w, h),
                             before.crop(full[0] + left, full[1] + top, w, h), f"label at {left},{top} moved")

        self.desktop.x("xdotool", "windowsize", "--sync", str(window), str(full[2]), str(full[3]))
        wait_for(lambda: self.desktop.client_geometry(window) == full, "the old size")
        wait_for(lambda: self.desktop.screenshot().crop(*full) == whole, "the whole window as before", 10)
        self.close_and_expect_status_0(tool, window)

    def test_failure_dialog_ends_the_program_whichever_way_it_is_dismissed(self):
        ways = [("Enter", "Return"), ("Esc", "Escape"), ("its access key", "alt+y"), ("closing it", None)]
        for name, keys in ways:
            self.port.ctl("reset")
            self.port.set(OPENCOM=0)
            # Each run ends with its subtest, so that one that fails leaves
            # no dialog behind for the next.
            with self.subTest(dismissed_by=name), Comtest(self.desktop, self.port.env()) as tool:
                dialog = self.desktop.window_titled(DIALOG_TITLE)
                # The window manager frames the dialog after it is mapped, and
                # the dialog centres itself again then: let it settle.
                def centred():
                    geometry = self.desktop.outer_geometry(dialog)
                    if not geometry:
                        return None
                    x, y, w, h = geometry
                    return abs(2 * x + w - SCREEN[0]) <= 2 and abs(2 * y + h - SCREEN[1]) <= 2
                wait_for(centred, "the dialog to stand in the middle of the screen", timeout=10)
                # A few ticks fall due while the dialog is open.
                time.sleep(0.5)
                self.assertEqual(self.desktop.windows_titled(MAIN_TITLE, visible=False), [])
                self.assertEqual(self.desktop.managed_windows(), [dialog])
                if keys:
                    self.desktop.key(dialog, keys)
                else:
                    self.desktop.close_window(dialog)
                self.assertEqual(tool.wait(), 0)
                self.assertEqual(tool.sanitizer_reports(), [])
                state = self.port.state()
                self.assertEqual(state["settings"], "COM1:9600,N,8,1")
                self.assertEqual((state["calls.DTR"], state["calls.RTS"]), ("0", "0"))
                print(f"dismissed by {name}: {state['calls.' + LINES[0]]} ticks read the lines while the dialog was open")


if __name__ == "__main__":
    unittest.main()
