"""The scripted server's strict reading (rfc2217_scripted.StrictParser),
which the network stage's every-server tests rely on to see what a
server that reads each command in its fixed form would put on its data
line: the library's commands read as such, and a command without its
value pushing the rest out of step onto the data line."""

import unittest

from harness.rfc2217_scripted import StrictParser


def command(code, *value):
    return bytes([255, 250, 44, code, *value, 255, 240])


class StrictParserTest(unittest.TestCase):

    def test_reads_each_command_in_its_fixed_form_and_the_rest_as_data(self):
        cases = [
            # The settings, the mask (255 sent twice) and a request for the lines.
            (bytes([255, 251, 44]) + command(1, 0, 0, 0x25, 0x80) + command(11, 255, 255) + command(7, 0),
             [("option", 251, 44), ("command", 1, bytes([0, 0, 0x25, 0x80])), ("command", 11, b"\xff"),
              ("command", 7, b"\x00")]),
            # Data, 255 sent twice in it, and another option's subnegotiation.
            (b"ab\xff\xffc" + bytes([255, 250, 24, 1, 255, 240]) + command(5, 8),
             [("data", b"a"), ("data", b"b"), ("data", b"\xff"), ("data", b"c"), ("command", 5, b"\x08")]),
            # A request without its value: its IAC is taken for the value, and
            # what follows is out of step, the next command on the data line.
            (bytes([255, 250, 44, 7, 255, 240]) + command(5, 9) + command(5, 12),
             [("data", b"\xf0\xff"), ("data", b"\xfa"), ("data", b","), ("data", b"\x05"), ("data", b"\t"),
              ("command", 5, b"\x0c")]),
        ]
        for stream, events in cases:
            with self.subTest(stream.hex()):
                self.assertEqual(list(StrictParser().feed(stream)), events)
                # However it is split across reads.
                parser = StrictParser()
                self.assertEqual([event for byte in stream for event in parser.feed(bytes([byte]))], events)


if __name__ == "__main__":
    unittest.main()
