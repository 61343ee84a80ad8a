"""An RFC 2217 server that does what real servers rarely do, one client at a
time, on 127.0.0.1 only. It prints its port once it listens, and runs until
it is ended.

    python3 -m harness.rfc2217_scripted BEHAVIOUR [--port PORT]

BEHAVIOURs:
  good          agrees, acknowledges the settings as asked, reports the
                lines CTS, DSR and DCD on, and answers requests for them
  refuses       refuses the COM-port option (DONT 44)
  silent        takes the connection and never answers
  other-values  acknowledges 19200 baud where 9600 was asked
  forgetful     agrees, then loses what comes in the next half second, and
                acknowledges the settings only when they are sent again
  banner        says "Port already in use" and closes
  cut           agrees, then closes in the middle of a subnegotiation
  flood         as good, with data sent as fast as the client takes it
  pulses        as good, then from half a second after it agreed, a tenth
                of a second apart: CTS off, CTS on, a DSR pulse between two
                reports (its delta bit alone), a ring's trailing edge (RI's
                bit alone); its answers to requests report the lines as
                they are then
"""

import argparse
import socket
import sys
import time

from harness.network_servers import serve_clients

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
COM_PORT = 44
LINES = 0x10 | 0x20 | 0x80  # CTS, DSR, DCD
BEHAVIOURS = ("good", "refuses", "silent", "other-values", "forgetful", "banner", "cut", "flood", "pulses")
# The reports of "pulses": seconds after the agreement, the modem-state byte
# (lines, and in the low bits which changed: CTS 1, DSR 2, RI's trailing
# edge 4, DCD 8).
PULSES = ((0.5, 0x20 | 0x80 | 0x01), (0.6, LINES | 0x01), (0.7, LINES | 0x02), (0.8, LINES | 0x04))


def subnegotiation(command, value=b""):
    return bytes([IAC, SB, COM_PORT, command]) + value.replace(b"\xff", b"\xff\xff") + bytes([IAC, SE])


class Parser:
    """The client's stream: its option requests and COM-port commands."""

    def __init__(self):
        self.state, self.verb, self.sub = "data", 0, bytearray()

    def feed(self, data):
        for byte in data:
            if self.state == "data":
                if byte == IAC:
                    self.state = "iac"
            elif self.state == "iac":
                if byte in (WILL, WONT, DO, DONT):
                    self.verb, self.state = byte, "option"
                elif byte == SB:
                    self.sub, self.state = bytearray(), "sb"
                else:
                    self.state = "data"
            elif self.state == "option":
                self.state = "data"
                yield ("option", self.verb, byte)
            elif self.state == "sb":
                if byte == IAC:
                    self.state = "sb-iac"
                else:
                    self.sub.append(byte)
            elif self.state == "sb-iac":
                if byte == IAC:
                    self.sub.append(byte)
                    self.state = "sb"
                else:
                    self.state = "data"
                    if byte == SE and len(self.sub) >= 2 and self.sub[0] == COM_PORT:
                        yield ("command", self.sub[1], bytes(self.sub[2:]))


def hang_up(connection, last_words):
    """Sends its last words and closes its side, then takes what the client
    still sends until it closes too: the client sees an orderly end, where a
    close with its bytes unread would be a reset."""
    connection.sendall(last_words)
    connection.shutdown(socket.SHUT_WR)
    connection.settimeout(10)
    while connection.recv(4096):
        pass


def serve_client(connection, behaviour):
    parser = Parser()
    agreed_at = None
    connection.setblocking(True)
    if behaviour == "banner":
        hang_up(connection, b"Port already in use\r\n")
        return
    connection.settimeout(0.01 if behaviour == "pulses" else 0.05)
    flood = b"x" * 65536
    lines, pulses = LINES, list(PULSES)
    while True:
        while behaviour == "pulses" and agreed_at is not None and pulses and time.monotonic() >= agreed_at + pulses[0][0]:
            state = pulses.pop(0)[1]
            lines = state & 0xF0
            connection.sendall(subnegotiation(107, bytes([state])))
        if behaviour == "flood" and agreed_at is not None:
            try:
                connection.send(flood)
            except (BlockingIOError, socket.timeout):
                pass
        try:
            data = connection.recv(4096)
        except socket.timeout:
            continue
        if not data:
            return
        if behaviour == "silent":
            continue
        out = bytearray()
        for event in parser.feed(data):
            if event[0] == "option":
                _, verb, option = event
                if verb == WILL and option == COM_PORT:
                    if behaviour == "refuses":
                        out += bytes([IAC, DONT, COM_PORT])
                        continue
                    out += bytes([IAC, DO, COM_PORT])
                    agreed_at = time.monotonic()
                    if behaviour == "cut":
                        hang_up(connection, bytes(out) + bytes([IAC, SB, COM_PORT, 107]))
                        return
                    out += subnegotiation(107, bytes([LINES]))
                elif verb == WILL:
                    out += bytes([IAC, DONT, option])
                elif verb == DO:
                    out += bytes([IAC, WONT, option])
                continue
            _, command, value = event
            if behaviour == "forgetful" and time.monotonic() - agreed_at < 0.5:
                continue
            if command == 1 and behaviour == "other-values":
                value = (19200).to_bytes(4, "big")
            if command == 7:
                value = bytes([lines])
            out += subnegotiation(command + 100, value)
        connection.sendall(bytes(out))


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m harness.rfc2217_scripted", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("behaviour", choices=BEHAVIOURS)
    parser.add_argument("--port", type=int, default=0)
    arguments = parser.parse_args(argv)
    serve_clients(arguments.port, lambda connection: serve_client(connection, arguments.behaviour))

if __name__ == "__main__":
    sys.exit(main())
