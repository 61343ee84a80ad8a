"""The line tester on X11 screens of other resolutions (Xft.dpi at 96, 120,
144 and 192, under openbox): the window is the layout's outer size times the
scale, each label stands where the layout puts it times the scale with its
caption drawn whole, the same caption at 96 dpi times the scale, and nothing
else is drawn; the failure dialog at 192 dpi is its size at 96 twice over,
its texts as whole."""

import math
import os
import tempfile
import unittest

from harness.compositor import window_picture
from harness.desktop import Desktop, keep, wait_for
from harness.line_tester import DIALOG_TITLE, MAIN_TITLE, FakePort
from stage import DISPLAY_NUMBERS, LABELS, LAYOUT_SIZE, LineTester, ink, main

RESOLUTIONS = (96, 120, 144, 192)
# What rounding to whole pixels, and a font's hinting at another size,
# may take or give.
SLACK = 2
# A screen of a 192-dpi laptop, with room for the window at every scale.
SCREEN = (2560, 1600)


def scaled(rect, scale):
    """A layout rectangle (left, top, width, height) at a scale, grown to
    whole pixels, and by one more on each side for the drawing's rounding."""
    left, top, width, height = rect
    x0, y0 = math.floor(left * scale) - 1, math.floor(top * scale) - 1
    x1, y1 = math.ceil((left + width) * scale) + 1, math.ceil((top + height) * scale) + 1
    return x0, y0, x1 - x0, y1 - y0


def stray(picture, rects, background):
    """The first few places in a window's picture where something other
    than background is drawn outside rects."""
    plain = background * picture.width
    found = []
    for row in range(picture.height):
        line = bytearray(picture.crop(0, row, picture.width, 1))
        for left, top, width, height in rects:
            if top <= row < top + height:
                start, end = max(left, 0), min(left + width, picture.width)
                line[3 * start:3 * end] = background * (end - start)
        if line != plain:
            column = next(i // 3 for i in range(0, len(line), 3) if line[i:i + 3] != background)
            found.append((column, row))
            if len(found) == 10:
                break
    return found


def near(found, wanted):
    return all(abs(f - w) <= SLACK for f, w in zip(found, wanted))


class ResolutionsTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(DISPLAY_NUMBERS, screen=SCREEN).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def setUp(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.port = FakePort(directory.name)

    def start_at(self, dpi):
        """The line tester started on a screen of dpi (Xft.dpi, which Qt
        reads as it starts)."""
        resources = os.path.join(self.desktop.scratch, "resources")
        with open(resources, "w") as text:
            text.write(f"Xft.dpi: {dpi}\n")
        self.desktop.x("xrdb", "-merge", resources)
        tool = LineTester(self.desktop, self.port)
        self.addCleanup(tool.__exit__)
        return tool

    def window_at(self, dpi):
        """The main window at dpi, drawn: its outer and inner geometry, the
        ink of each label and what is drawn outside the labels, in a picture
        of its inside."""
        scale = dpi / 96
        tool = self.start_at(dpi)
        window = self.desktop.window_titled(MAIN_TITLE, tool.pid)
        wait_for(lambda: self.port.ticks() >= 3, "the tool to poll")
        wanted = tuple(round(side * scale) for side in LAYOUT_SIZE)
        # The outer size is made good once the frame is known.
        try:
            wait_for(lambda: near((self.desktop.outer_geometry(window) or (0,) * 4)[2:], wanted), "the window's size",
                     10)
        except AssertionError:
            pass
        outer = self.desktop.outer_geometry(window)
        client = self.desktop.client_geometry(window)
        picture = window_picture(self.desktop, window)
        keep(picture, f"x11-{dpi}dpi")
        background = picture.pixel(0, 0)
        rects = [scaled(label, scale) for label in LABELS]
        inks = [ink(picture, *rect, background) for rect in rects]
        self.desktop.close_window(window)
        self.assertEqual(tool.wait(), 0)
        return outer, client, inks, stray(picture, rects, background)

    def test_the_window_and_its_labels_scale_and_every_caption_is_whole(self):
        at_96 = None
        for dpi in RESOLUTIONS:
            scale = dpi / 96
            with self.subTest(dpi=dpi):
                outer, client, inks, drawn_elsewhere = self.window_at(dpi)
                print(f"{dpi} dpi: the window at {outer}, its inside {client}; the labels' ink {inks}")
                if dpi == 96:
                    at_96 = inks
                wanted = tuple(round(side * scale) for side in LAYOUT_SIZE)
                self.assertTrue(near(outer[2:], wanted), f"the window is {outer[2:]}, not about {wanted}")
                self.assertNotIn(None, inks, "a label shows nothing where the layout puts it")
                self.assertEqual(drawn_elsewhere, [], "something drawn outside the labels")
                if dpi == 96 or None in (at_96 or [None]):
                    continue
                # Each caption as at 96 dpi, scaled: one cut off would be
                # narrower, one drawn at the wrong size or place off.
                for label, found, reference in zip(LABELS, inks, at_96):
                    wanted = tuple(round(value * scale) for value in reference)
                    self.assertTrue(near(found, wanted),
                                    f"the label at {label[:2]} shows ink {found}, not about {wanted}")

    def test_the_failure_dialog_at_192_dpi_is_twice_its_size_at_96_with_its_texts_whole(self):
        measured = {}
        for dpi in (96, 192):
            self.port.ctl("reset")
            self.port.set(OPENCOM=0)
            tool = self.start_at(dpi)
            dialog = self.desktop.window_titled(DIALOG_TITLE, tool.pid)
            client, picture = wait_for(lambda: self.settled(dialog, dpi / 96),
                                       "the dialog to settle in the middle of the screen")
            keep(picture, f"x11-{dpi}dpi-dialog")
            measured[dpi] = (client[2:], ink(picture, 0, 0, picture.width, picture.height, picture.pixel(1, 1)))
            print(f"{dpi} dpi: the dialog's inside {client}, what is drawn in it {measured[dpi][1]}")
            self.desktop.key(dialog, "Return")
            self.assertEqual(tool.wait(), 0)
        size, drawn = measured[192]
        self.assertTrue(near(size, [2 * side for side in measured[96][0]]), f"the dialog is {size} at 192 dpi")
        # Its icon, message and button as at 96 dpi, twice as large: a text
        # cut off or wrapped would not be.
        self.assertTrue(near(drawn, [2 * value for value in measured[96][1]]),
                        f"what the dialog shows spans {drawn} at 192 dpi")

    def settled(self, dialog, scale):
        """The dialog's inside and its picture, once it stands in the middle
        of the screen (framed, its size settled: it centres itself again
        then), to the toolkit's pixel, and two pictures of it agree."""
        outer = self.desktop.outer_geometry(dialog)
        if not outer or any(abs(2 * at + side - screen) > 2 * scale
                            for at, side, screen in zip(outer[:2], outer[2:], SCREEN)):
            return None
        client = self.desktop.client_geometry(dialog)
        first, second = window_picture(self.desktop, dialog), window_picture(self.desktop, dialog)
        if first.picture.tobytes() != second.picture.tobytes() or self.desktop.client_geometry(dialog) != client:
            return None
        return client, second


if __name__ == "__main__":
    main()
