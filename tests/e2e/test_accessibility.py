"""The real binary as assistive technology reads it, through the desktop's
accessibility bus (AT-SPI) and nothing else: the window by its title, the
eight labels by their captions at the places they are drawn, each line's
value told as a name change as it changes, and the failure message with its
text and its one button."""

import tempfile
import time
import unittest

from accessibility import ScreenReaderTestCase, application, atspi, children, descendants, extents, key_bindings, \
    states, tree
from harness.desktop import wait_for
from harness.line_tester import DIALOG_TITLE, FAILURE_MESSAGE, LINES, MAIN_TITLE, MODEM_LINES, NAME_LABELS, VALUE_LABELS, \
    Comtest, FakePort, cycled


class AccessibilityTest(ScreenReaderTestCase):

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)
        self.port = FakePort(self.directory.name)

    def start(self):
        tool = Comtest(self.desktop, {**self.port.env(), **self.bus.env()})
        self.addCleanup(tool.__exit__)
        return tool

    def close_and_expect_status_0(self, tool, window):
        self.desktop.close_window(window)
        self.assertEqual(tool.wait(), 0)
        self.assertEqual(tool.sanitizer_reports(), [])

    def main_window(self, tool):
        """The window on the screen, and the frame that stands for it on the
        bus once its frame is known and it stands where it stays."""
        window = tool.main_window()
        client = self.desktop.client_geometry(window)
        frames = wait_for(lambda: [f for f in children(application(tool.pid)) if extents(f) == client],
                          "the window's frame on the bus at the window's place")
        return window, client, frames

    def labels(self, frame):
        return [each for each in descendants(frame) if each.getRole() == atspi().ROLE_LABEL]

    def test_window_and_labels_by_name_and_place(self):
        tool = self.start()
        window, client, frames = self.main_window(tool)
        app = application(tool.pid)
        print("\n".join(tree(app)))
        self.assertEqual([(f.getRole(), f.name) for f in children(app)], [(atspi().ROLE_FRAME, MAIN_TITLE)])

        labels = self.labels(frames[0])
        captions = [row["caption"] for row in MODEM_LINES] + cycled(["0"])
        self.assertEqual([label.name for label in labels], captions)
        for label, (left, top, width, height) in zip(labels, NAME_LABELS + VALUE_LABELS):
            with self.subTest(label=label.name, at=(left, top)):
                x, y, w, h = extents(label)
                self.assertEqual((x - client[0], y - client[1]), (left, top))
                # Sized by the text in a metric-compatible face: within a pixel or two.
                self.assertLessEqual(abs(w - width), 2)
                self.assertLessEqual(abs(h - height), 2)

        # Nothing to focus or press but the window itself, as before.
        reachable = [each for each in descendants(app) if "focusable" in states(each) or key_bindings(each)]
        self.assertEqual([(each.getRole(), each.name) for each in reachable], [(atspi().ROLE_FRAME, MAIN_TITLE)])
        self.close_and_expect_status_0(tool, window)

    def started_and_settled(self):
        """The tool started, once its first ticks have passed: the tool, its
        window, its value labels and their places on the screen, and how
        many name changes had been heard by then."""
        tool = self.start()
        window, _, frames = self.main_window(tool)
        value_labels = self.labels(frames[0])[len(LINES):]
        places = [extents(label) for label in value_labels]
        since = self.port.ticks()
        wait_for(lambda: self.port.ticks() >= since + 3, "the tool to poll")
        self.changes.pump()
        return tool, window, value_labels, places, len(self.changes.seen)

    def test_each_lines_change_is_told_once_as_its_labels_new_name(self):
        # Unchanged lines tell nothing.
        tool, window, value_labels, places, start = self.started_and_settled()

        def told_since(count):
            return [(places.index(extents(source)), name)
                    for source, name in self.changes.pump()[count:] if extents(source) in places]

        self.assertEqual(told_since(start), [], "unchanged lines were told")
        # Results of the lines in turn, and the changes of their labels'
        # names that follow, as (line, name).
        every, last = range(len(LINES)), len(LINES) - 1
        cases = [(cycled([1]), [(i, "1") for i in every]),
                 (cycled([1, 0]), [(i, "0") for i in every if i % 2]),
                 (cycled([0]), [(i, "0") for i in every if not i % 2]),
                 ([0] * last + [1], [(last, "1")])]
        for results, told in cases:
            with self.subTest(lines=results):
                count, begun = len(self.changes.seen), time.monotonic()
                self.port.set_lines(results)
                # Told about a tick later, over a bus and a listener that a
                # loaded machine slows down: waited for up to a bound only
                # a tool that does not tell exceeds. How soon is a figure.
                try:
                    wait_for(lambda: len(told_since(count)) >= len(told), "the changes told", 10, interval=0.005)
                except AssertionError:
                    self.fail(f"told {told_since(count)} of {told}")
                took = time.monotonic() - begun
                # Each change is told once, in the order each tick reads the lines.
                since = self.port.ticks()
                wait_for(lambda: self.port.ticks() >= since + 2, "two more ticks")
                self.assertEqual(told_since(count), told)
                self.assertEqual([label.name for label in value_labels],
                                 [str(int(value == 1)) for value in results])
                print(f"lines {results}: told after {took * 1000:.0f} ms")
        self.close_and_expect_status_0(tool, window)

    def test_a_line_that_changes_at_every_tick_is_told_at_every_tick(self):
        # What a tool that told late would miss, counted rather than timed:
        # with the test library flipping each line at every read, every
        # tick changes every value label, and each change is told once.
        tool, window, _, places, start = self.started_and_settled()
        told = [0] * len(LINES)
        mapped = start

        def count_told():
            nonlocal mapped
            seen = self.changes.pump()
            for source, _ in seen[mapped:]:
                where = extents(source)
                if where in places:
                    told[places.index(where)] += 1
            mapped = len(seen)
            return told

        def reads():
            state = self.port.state()
            return [int(state["calls." + line]) for line in LINES]

        # Every read between the two inner counts flips its line; none
        # outside the two outer ones does.
        outer_before = reads()
        self.port.set(TOGGLE=1)
        inner_before = reads()
        since = self.port.ticks()
        wait_for(lambda: self.port.ticks() >= since + 10, "ten ticks flipping the lines")
        inner_after = reads()
        self.port.set(TOGGLE=0)
        outer_after = reads()
        least = [after - before for before, after in zip(inner_before, inner_after)]
        most = [after - before for before, after in zip(outer_before, outer_after)]
        try:
            wait_for(lambda: all(t >= n for t, n in zip(count_told(), least)), "every flip told", 10)
        except AssertionError:
            self.fail(f"told {told} changes of the lines, read at least {least} times flipping")
        since = self.port.ticks()
        wait_for(lambda: self.port.ticks() >= since + 2, "two more ticks")
        count_told()
        for line, t, n in zip(LINES, told, most):
            self.assertLessEqual(t, n, f"{line}: told {t} changes, read at most {n} times flipping")
        print(f"flipping lines read {least} to {most} times, told {told}")
        self.close_and_expect_status_0(tool, window)

    def test_failure_message_is_an_alert_with_its_text_and_one_button(self):
        self.port.set(OPENCOM=0)
        tool = self.start()
        self.desktop.window_titled(DIALOG_TITLE)
        app = application(tool.pid)
        alerts = wait_for(lambda: children(app), "the failure message on the bus")
        print("\n".join(tree(app)))
        self.assertEqual(len(alerts), 1, "nothing but the message")
        alert = alerts[0]
        self.assertIn(alert.getRole(), (atspi().ROLE_ALERT, atspi().ROLE_DIALOG))
        self.assertEqual(alert.name, DIALOG_TITLE)
        texts = [each.name for each in descendants(alert) if each.getRole() == atspi().ROLE_LABEL]
        self.assertEqual(texts, [FAILURE_MESSAGE])
        buttons = [each for each in descendants(alert) if each.getRole() == atspi().ROLE_PUSH_BUTTON]
        self.assertEqual([button.name for button in buttons], ["Yes"])
        self.assertEqual(key_bindings(buttons[0]).get("Press"), "Alt+Y")

        # Pressed as assistive technology presses it, it ends the program.
        action = buttons[0].queryAction()
        action.doAction(list(key_bindings(buttons[0])).index("Press"))
        self.assertEqual(tool.wait(), 0)
        self.assertEqual(tool.sanitizer_reports(), [])
        self.assertEqual(self.port.calls("DTR"), 0)


if __name__ == "__main__":
    unittest.main()
