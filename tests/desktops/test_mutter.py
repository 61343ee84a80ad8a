"""The line tester in the session of GNOME's mutter (headless, with a
virtual monitor), as on a GNOME desktop: through mutter's XWayland its
window stands where its layout puts it, at its outer size in mutter's own
frame, and closing it by the window manager ends it with status 0. (mutter
draws no frame for Wayland clients, which is why the tool does not start on
Wayland where XWayland is there.)"""

import tempfile
import unittest

from harness.compositor import CompositorError, Mutter
from harness.desktop import wait_for
from harness.line_tester import MAIN_TITLE, FakePort
from stage import LAYOUT_PLACE, LAYOUT_SIZE, LineTester, main


class ThroughXWaylandTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        try:
            cls.mutter = Mutter(xwayland=True).__enter__()
        except CompositorError as error:
            raise unittest.SkipTest(f"mutter does not start here: {error}") from None

    @classmethod
    def tearDownClass(cls):
        cls.mutter.close()

    def test_where_its_layout_puts_it_in_mutters_frame_and_closed_with_status_0(self):
        with tempfile.TemporaryDirectory() as directory:
            tool = LineTester(self.mutter, FakePort(directory))
            self.addCleanup(tool.__exit__)
            window = self.mutter.window_titled(MAIN_TITLE, tool.pid)
            plugins = tool.platform_plugins()
            self.assertIn("libqxcb.so", plugins)
            self.assertEqual([p for p in plugins if "wayland" in p], [], "Qt's Wayland plugin loaded too")
            wanted = (*LAYOUT_PLACE, *LAYOUT_SIZE)
            # The outer size is made good once the frame is known.
            try:
                wait_for(lambda: self.mutter.outer_geometry(window) == wanted, "the window's place and size", 10)
            except AssertionError:
                pass
            print(f"under mutter's XWayland: the window at {self.mutter.outer_geometry(window)}, "
                  f"its inside at {self.mutter.client_geometry(window)}")
            self.assertEqual(self.mutter.outer_geometry(window), wanted)
            self.mutter.close_window(window)
            self.assertEqual(tool.wait(), 0)


if __name__ == "__main__":
    main()
