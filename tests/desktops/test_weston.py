"""The line tester in weston's session, as on a Wayland desktop.

With XWayland (weston headless, pixman renderer, Qt's Wayland plugin
installed): it starts on X11, its window stands where its layout puts it
in weston's own frame, its values follow the lines, it closes with status
0, and a platform the user names wins. Without XWayland it is a Wayland
client: its window opens with its title and its labels, drawn as on X11,
in the frame Qt draws itself, and it closes by that frame's close button,
ending each time; the failure dialog takes Enter. weston runs there on its
X11 backend, in a window of a test X server: the headless backend has no
keyboard or pointer to press the button with."""

import collections
import os
import re
import tempfile
import unittest

from harness.compositor import CompositorError, Weston, find
from harness.desktop import Desktop, Image, keep, wait_for
from harness.hidden_ports import hidden
from harness.line_tester import DIALOG_TITLE, MAIN_TITLE, FakePort, Glyphs, cycled
from harness.ports_window import MAP_HEADER, TITLE as PORTS_WINDOW_TITLE, PortsWindow, read_map
from stage import DISPLAY_NUMBERS, LAYOUT_PLACE, LAYOUT_SIZE, LineTester, colour_extent, ink, labels_block, main

# Around the frame's corner, what its edge's shading may take of it.
FRAME_SLACK = 2
# Closes of the Wayland client in a row: the hang that the toolkit's
# teardown may come to there (TApplication::shutdown) came in about one
# close of five on Debian 13.
CLOSES = 10
# Long enough for any end but a hang.
ENDING_TIMEOUT = 10


# A screenshot with the tool's window in it, where it stands: its outer
# rectangle and its title bar's (x, y, width, height), its inside's top-left
# corner, and the window's colour there.
Shown = collections.namedtuple("Shown", "shot outer inside title_bar background")


def frame_corner(shot, client):
    """The top-left corner of the frame around a window's inside (x, y,
    width, height): as far as the frame's colour beside the inside, halfway
    down, goes left and up."""
    x, y, _, height = client
    left, top, _, _ = colour_extent(shot, x - 1, y + height // 2)
    return left, top


def quoted(text):
    """A text as weston's protocol log writes a string argument."""
    return f'"{text}"'


class WestonTestCase(unittest.TestCase):
    """Tests in one weston of their own."""

    xwayland = True

    @classmethod
    def start_weston(cls, **options):
        try:
            return Weston(xwayland=cls.xwayland, **options).__enter__()
        except CompositorError as error:
            raise unittest.SkipTest(f"weston does not start here: {error}") from None

    def setUp(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.port = FakePort(directory.name)

    def start(self, processor=None, **env):
        tool = LineTester(self.weston, self.port, processor, **env)
        self.addCleanup(tool.__exit__)
        return tool

    def titles_after(self, count):
        """The titles clients have given their windows since count of them."""
        return self.weston.requests("xdg_toplevel", "set_title")[count:]


class WithXWaylandTest(WestonTestCase):

    @classmethod
    def setUpClass(cls):
        cls.weston = cls.start_weston()

    @classmethod
    def tearDownClass(cls):
        cls.weston.close()

    def test_on_x11_where_its_layout_puts_it_and_closed_with_status_0(self):
        tool = self.start()
        window = self.weston.window_titled(MAIN_TITLE, tool.pid)
        session = tool.environment()
        self.assertEqual((session.get("XDG_SESSION_TYPE"), session.get("WAYLAND_DISPLAY"), session.get("DISPLAY"),
                          session.get("QT_QPA_PLATFORM")),
                         ("wayland", self.weston.socket, self.weston.display, None))
        plugins = tool.platform_plugins()
        self.assertIn("libqxcb.so", plugins)
        self.assertEqual([p for p in plugins if "wayland" in p], [], "Qt's Wayland plugin loaded too")

        client = self.weston.client_geometry(window)
        shot = self.weston.screenshot()
        keep(shot, "weston-xwayland")
        corner = frame_corner(shot, client)
        print(f"under weston's XWayland: the frame's corner at {corner}, the inside {client}")
        for found, wanted in zip(corner, LAYOUT_PLACE):
            self.assertLessEqual(abs(found - wanted), FRAME_SLACK, f"the window stands at {corner}")
        self.weston.close_window(window)
        self.assertEqual(tool.wait(), 0)

    def test_the_values_follow_the_lines(self):
        glyphs = Glyphs(self.weston, start=lambda port: LineTester(self.weston, port))
        tool = self.start()
        window = self.weston.window_titled(MAIN_TITLE, tool.pid)
        for pattern in ([1, 0], [0, 1, 1, 0], [1], [0]):
            results = cycled(pattern)
            with self.subTest(lines=results):
                self.port.set_lines(results)
                since = self.port.ticks()
                # Two whole ticks after the change, the labels have been drawn.
                wait_for(lambda: self.port.ticks() >= since + 3, "the tool to poll")
                self.assertEqual(glyphs.shown(window), "".join(str(value) for value in results))
        self.weston.close_window(window)
        self.assertEqual(tool.wait(), 0)

    def test_a_platform_the_user_names_wins(self):
        titled = len(self.weston.requests("xdg_toplevel", "set_title"))
        tool = self.start(QT_QPA_PLATFORM="wayland")
        wait_for(lambda: quoted(MAIN_TITLE) in self.titles_after(titled), "the window on Wayland")
        self.assertEqual([p for p in tool.platform_plugins() if "wayland" in p], ["libqwayland-generic.so"])
        self.assertNotIn("libqxcb.so", tool.platform_plugins())
        self.assertEqual(self.weston.windows_titled(MAIN_TITLE, visible=False, pid=tool.pid), [])


class WithoutXWaylandTest(WestonTestCase):

    xwayland = False
    # weston's screen inside the X server it runs in.
    SCREEN = (1024, 768)
    HOST_SCREEN = (1280, 1024)

    @classmethod
    def setUpClass(cls):
        cls.host = Desktop(DISPLAY_NUMBERS, screen=cls.HOST_SCREEN).__enter__()
        try:
            cls.labels = cls.labels_on_x11()
            cls.weston = cls.start_weston(host=cls.host, screen=cls.SCREEN)
        except BaseException:
            cls.host.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.weston.close()
        cls.host.close()

    @classmethod
    def labels_on_x11(cls):
        """The picture of the eight labels showing "0", as the line tester
        draws them on X11, on the X server weston runs in."""
        with tempfile.TemporaryDirectory() as directory:
            port = FakePort(directory)
            with LineTester(cls.host, port) as tool:
                window = cls.host.window_titled(MAIN_TITLE, tool.pid)
                # Drawn once a few ticks have come.
                wait_for(lambda: port.ticks() >= 3, "the tool to poll")
                x, y, _, _ = cls.host.client_geometry(window)
                left, top, width, height = labels_block()
                picture = cls.host.screenshot().crop(x + left, y + top, width, height)
                cls.host.close_window(window)
                tool.wait()
        return Image.from_rgb(width, height, picture)

    def show(self, tool, title):
        """Waits for the tool's window of that title, on Wayland since there
        is no X11 in the session, and for weston's keyboard to come to it."""
        wait_for(lambda: quoted(title) in self.titles_after(self.titled), f'a window titled "{title}"')
        wait_for(lambda: len(self.weston.events("wl_keyboard", "enter")) > self.entered, "the keyboard's focus")
        session = tool.environment()
        self.assertEqual((session.get("XDG_SESSION_TYPE"), session.get("WAYLAND_DISPLAY"), session.get("DISPLAY")),
                         ("wayland", self.weston.socket, None))
        plugins = tool.platform_plugins()
        self.assertIn("libqwayland-generic.so", plugins)
        self.assertNotIn("libqxcb.so", plugins)

    def setUp(self):
        super().setUp()
        self.mark()
        # The pointer out of the way, on the middle of weston's panel.
        self.weston.point_at(self.SCREEN[0] // 2, 1)

    def mark(self):
        """Counts the titles and keyboard focuses so far: show() waits for
        the next ones."""
        self.titled = len(self.weston.requests("xdg_toplevel", "set_title"))
        self.entered = len(self.weston.events("wl_keyboard", "enter"))

    def window_shown(self):
        """The tool's window once its labels are drawn, as weston shows it."""
        block = labels_block()
        found = wait_for(lambda: find(self.weston.screenshot(), self.labels), "the labels as drawn on X11")
        shot = self.weston.screenshot()
        inside = (found[0] - block[0], found[1] - block[1])
        background = shot.pixel(*inside)
        # The window, frame included, is what has the window's colour
        # around its inside; the frame's top is the title bar.
        left, top, right, bottom = colour_extent(shot, *inside)
        outer = (left, top, right - left + 1, bottom - top + 1)
        return Shown(shot, outer, inside, (*outer[:3], inside[1] - top), background)

    def test_a_wayland_client_with_its_title_and_labels_closed_by_its_close_button(self):
        tool = self.start()
        self.show(tool, MAIN_TITLE)
        self.assertIn(quoted("comtest"), self.weston.requests("xdg_toplevel", "set_app_id"))
        shot, outer, inside, title_bar, background = self.window_shown()
        keep(shot, "weston-wayland")
        print(f"under weston as a Wayland client: the window at {outer}, its inside at {inside}")
        self.assertEqual(outer[2:], LAYOUT_SIZE, "the window's outer size")
        self.assertTrue(ink(shot, *title_bar, background), "nothing drawn in the title bar")
        # Its title in the middle of the bar, between the icon and the buttons.
        middle = (outer[0] + outer[2] // 3, outer[1], outer[2] // 3, title_bar[3])
        self.assertTrue(ink(shot, *middle, background), "no title drawn")

        button = close_button(shot, title_bar, background)
        print(f"its close button at {button}")
        self.weston.click(*button)
        self.assertEqual(tool.wait(), 0)

    def test_the_failure_dialog_takes_enter_and_the_tool_ends_with_status_0(self):
        self.port.set(OPENCOM=0)
        tool = self.start()
        self.show(tool, DIALOG_TITLE)
        keep(self.weston.screenshot(), "weston-wayland-dialog")
        self.weston.press("Return")
        self.assertEqual(tool.wait(), 0)
        state = self.port.state()
        self.assertEqual((state["calls.DTR"], state["calls.RTS"]), ("0", "0"))

    def test_the_com_ports_window_is_a_wayland_client_whose_actions_work(self):
        config = tempfile.mkdtemp(dir=self.weston.scratch)
        window = PortsWindow(self.weston, config, prefix=hidden)
        self.addCleanup(window.__exit__)
        self.show(window, PORTS_WINDOW_TITLE)
        self.assertIn(quoted("comtest-ports-window"), self.weston.requests("xdg_toplevel", "set_app_id"))
        self.mark()
        self.weston.press("alt+n")
        self.show(window, "Add a network port")
        self.weston.press("ctrl+a")
        self.weston.type("rfc2217://127.0.0.1:3001")
        keep(self.weston.screenshot(), "weston-wayland-ports-window")
        self.mark()
        self.weston.press("Return")
        wait_for(lambda: re.fullmatch(rf"{re.escape(MAP_HEADER)}COM\d+=rfc2217://127\.0\.0\.1:3001\n", read_map(config) or ""),
                 "the network port in the user's map")
        # The keyboard back with the window once the dialog is gone.
        wait_for(lambda: len(self.weston.events("wl_keyboard", "enter")) > self.entered, "the keyboard's focus")
        self.weston.press("ctrl+q")
        self.assertEqual(window.wait(ENDING_TIMEOUT), 0)

    def test_it_ends_each_time_it_is_closed(self):
        # Half of the runs on one processor, where its threads take turns as
        # on a busy machine.
        for run in range(CLOSES):
            with self.subTest(run=run):
                self.mark()
                tool = self.start(min(os.sched_getaffinity(0)) if run % 2 else None)
                self.show(tool, MAIN_TITLE)
                shown = self.window_shown()
                self.weston.click(*close_button(shown.shot, shown.title_bar, shown.background))
                self.assertEqual(tool.wait(ENDING_TIMEOUT), 0)


def close_button(shot, bar, background):
    """The middle of the rightmost thing drawn in a title bar (x, y, width,
    height), its close button. Looked for in the bar's middle half, where
    the bar's rounded corners draw nothing."""
    x, y, width, height = bar
    rows = range(y + height // 4, y + height - height // 4)
    columns = [column for column in range(x, x + width) if any(shot.pixel(column, row) != background for row in rows)]
    right = left = columns[-1]
    # Its picture's columns, with gaps of a pixel or two within it.
    while any(column in columns for column in range(left - 3, left)):
        left -= 1
    drawn = [row for row in range(y, y + height)
             if any(shot.pixel(column, row) != background for column in range(left, right + 1))]
    return (left + right) // 2, (drawn[0] + drawn[-1]) // 2


if __name__ == "__main__":
    main()
