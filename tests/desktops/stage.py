"""What the desktops stage's tests share: the line tester over the test
build of the port library, run where this machine's serial devices are
hidden; what it shows of itself on a screen; and a main that tells ctest a
file whose every test was skipped (its compositor cannot start here) was
skipped, not passed."""

import sys
import unittest

from harness.hidden_ports import hidden
from harness.line_tester import BINARY, NAME_LABELS, VALUE_LABELS
from harness.program import ProgramRun

# ctest's SKIP_RETURN_CODE for the stage.
SKIPPED = 77
# X display numbers of the stage's own test desktops, apart from the
# end-to-end tests' and the package test's, so that all of them starting at
# once never run out.
DISPLAY_NUMBERS = range(61, 70)
# Where the layout puts the window, and its outer size, at 96 dpi.
LAYOUT_PLACE = (192, 124)
LAYOUT_SIZE = (571, 314)
# The eight labels, as (left, top, width, height) inside the window.
LABELS = NAME_LABELS + VALUE_LABELS


def labels_block():
    """The rectangle that holds all eight labels, inside the window."""
    left = min(x for x, _, _, _ in LABELS)
    top = min(y for _, y, _, _ in LABELS)
    right = max(x + w for x, _, w, _ in LABELS)
    bottom = max(y + h for _, y, _, h in LABELS)
    return left, top, right - left, bottom - top


class LineTester(ProgramRun):
    """One run of the line tester in session (a Desktop or a Compositor),
    over the test port library port, with env on top of the session's; on
    the one processor numbered processor, if given, all its threads taking
    turns there."""

    def __init__(self, session, port, processor=None, **env):
        pinned = [] if processor is None else ["taskset", "--cpu-list", str(processor)]
        super().__init__(hidden([*pinned, BINARY]), session.env(**port.env(), **env), session.scratch)


def ink(shot, x, y, width, height, background):
    """The bounding box (x, y, width, height) of what differs from
    background in that region of shot; None where nothing does."""
    points = [(px, py) for (px, py), rgb in shot.region_pixels(x, y, width, height) if rgb != background]
    if not points:
        return None
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def colour_extent(shot, x, y):
    """(left, top, right, bottom) of the colour at x, y: as far as it goes
    along that row, and up and down each column of that run. Corners drawn
    round are thus taken for square."""
    colour = shot.pixel(x, y)
    left, right = x, x
    while left > 0 and shot.pixel(left - 1, y) == colour:
        left -= 1
    while right < shot.width - 1 and shot.pixel(right + 1, y) == colour:
        right += 1
    top, bottom = y, y
    for column in range(left, right + 1):
        up = y
        while up > 0 and shot.pixel(column, up - 1) == colour:
            up -= 1
        down = y
        while down < shot.height - 1 and shot.pixel(column, down + 1) == colour:
            down += 1
        top, bottom = min(top, up), max(bottom, down)
    return left, top, right, bottom


def main():
    """unittest's main; status 77 when nothing ran but skipped tests."""
    result = unittest.main(exit=False, verbosity=2).result
    ran = result.testsRun - len([test for test, _ in result.skipped if isinstance(test, unittest.TestCase)])
    if result.wasSuccessful() and result.skipped and ran == 0:
        sys.exit(SKIPPED)
    sys.exit(0 if result.wasSuccessful() else 1)
