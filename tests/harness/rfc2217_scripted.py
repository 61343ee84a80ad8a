"""An RFC 2217 server that does what real servers rarely do, one client at a
time, on 127.0.0.1 only. It prints its port once it listens, and runs until
it is ended.

    python3 -m harness.rfc2217_scripted BEHAVIOUR [--port PORT] [--record FILE]

BEHAVIOURs:
  good          agrees, acknowledges the settings as asked, reports the
                lines CTS, DSR and DCD on, and answers requests for them
  strict        reads every COM-port command in the RFC's fixed form, as the
                simplest servers do: IAC SB 44, the command's code, a value
                of the code's width (the baud rate 4 bytes, a 255 sent
                twice), then two bytes for IAC SE; everything else goes to
                the device as data. Its device is a loopback, as pyserial's
                loop:// (CTS follows RTS, DSR follows DTR, DCD on), with
                both outputs raised at each connection as a serial device's
                open raises them; it reports each change of the lines and
                answers requests for them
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

With --record, the strict server appends to FILE a line for each thing
that reaches its device: "connect" for each client, "DTR 0", "RTS 1", ...
for each output set, "ask" for each request for the lines, "data HEX" for
bytes that reached the data line.
"""

import argparse
import socket
import sys
import time

from harness.network_servers import Record, serve_clients

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
COM_PORT = 44
CTS, DSR, DCD = 0x10, 0x20, 0x80
LINES = CTS | DSR | DCD
BEHAVIOURS = ("good", "strict", "refuses", "silent", "other-values", "forgetful", "banner", "cut", "flood",
              "pulses")
# The width of each command's value, client to server (RFC 2217): the baud
# rate 4 bytes, FLOWCONTROL-SUSPEND and -RESUME none, the rest one.
VALUE_WIDTHS = {1: 4, 2: 1, 3: 1, 4: 1, 5: 1, 6: 1, 7: 1, 8: 0, 9: 0, 10: 1, 11: 1, 12: 1}
SET_BAUDRATE, SET_DATASIZE, SET_PARITY, SET_STOPSIZE, SET_CONTROL = 1, 2, 3, 4, 5
NOTIFY_MODEMSTATE, SET_MODEMSTATE_MASK = 7, 11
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


class StrictParser:
    """The client's stream read as a server that takes each COM-port command
    in its fixed form: after IAC SB 44 and the code, exactly the value's
    width of bytes (255 sent twice counted once, a 255 alone taken as a
    byte of the value), then two bytes that should be IAC SE and go to the
    data line when they are not. Anything outside a command is data, 255
    sent twice counted once."""

    def __init__(self):
        self.state, self.verb, self.code, self.width = "data", 0, 0, 0
        self.value, self.end = bytearray(), b""

    def feed(self, data):
        for byte in data:
            yield from self._byte(byte)

    def _byte(self, byte):
        state = self.state
        if state == "data":
            if byte == IAC:
                self.state = "iac"
            else:
                yield ("data", bytes([byte]))
        elif state == "iac":
            self.state = "data"
            if byte == IAC:
                yield ("data", bytes([IAC]))
            elif byte in (WILL, WONT, DO, DONT):
                self.verb, self.state = byte, "option"
            elif byte == SB:
                self.state = "sb"
        elif state == "option":
            self.state = "data"
            yield ("option", self.verb, byte)
        elif state == "sb":
            # Another option's subnegotiation is skipped to its IAC SE.
            self.state = "code" if byte == COM_PORT else "skip"
        elif state == "code":
            self.code, self.value, self.end = byte, bytearray(), b""
            self.width = VALUE_WIDTHS.get(byte)
            if self.width is None:
                self.state = "skip"  # no command of a fixed form
            else:
                self.state = "value" if self.width else "end"
        elif state == "value":
            if byte == IAC:
                self.state = "value-iac"
            else:
                self._value_byte(byte)
        elif state == "value-iac":
            self.state = "value"
            self._value_byte(IAC)
            if byte != IAC:
                yield from self._byte(byte)  # a 255 alone: what follows is read afresh
        elif state == "end":
            self.end += bytes([byte])
            if len(self.end) == 2:
                self.state = "data"
                if self.end == bytes([IAC, SE]):
                    yield ("command", self.code, bytes(self.value))
                else:
                    yield ("data", self.end)
        elif state == "skip":
            if byte == IAC:
                self.state = "skip-iac"
        elif state == "skip-iac":
            self.state = "data" if byte == SE else "skip"

    def _value_byte(self, byte):
        self.value.append(byte)
        if len(self.value) == self.width:
            self.state = "end"


class LoopbackDevice:
    """The strict server's device: CTS follows RTS, DSR follows DTR, DCD on,
    both outputs raised as a serial device's open raises them; what reaches
    it is appended to the record, if there is one."""

    def __init__(self, record):
        self.record = record
        self.dtr = self.rts = True
        self.settings = {SET_BAUDRATE: 9600, SET_DATASIZE: 8, SET_PARITY: 1, SET_STOPSIZE: 1}
        self.mask = 0xFF
        self.note("connect")

    def note(self, what):
        self.record(what)

    def lines(self):
        return (CTS if self.rts else 0) | (DSR if self.dtr else 0) | DCD

    def drive(self, line, active):
        """Sets an output; the report of the lines that changed, if any."""
        before = self.lines()
        setattr(self, line.lower(), active)
        self.note(f"{line} {int(active)}")
        after = self.lines()
        changed = before ^ after
        deltas = (0x01 if changed & CTS else 0) | (0x02 if changed & DSR else 0)
        state = (after | deltas) & self.mask
        return subnegotiation(NOTIFY_MODEMSTATE + 100, bytes([state])) if changed and state else b""


def serve_strictly(connection, record):
    parser, device = StrictParser(), LoopbackDevice(record)
    connection.setblocking(True)
    while True:
        data = connection.recv(4096)
        if not data:
            return
        out, payload = bytearray(), bytearray()
        for event in parser.feed(data):
            if event[0] == "data":
                payload += event[1]
            elif event[0] == "option":
                _, verb, option = event
                if verb == WILL and option == COM_PORT:
                    out += bytes([IAC, DO, COM_PORT])
                    out += subnegotiation(NOTIFY_MODEMSTATE + 100, bytes([device.lines()]))
                elif verb == WILL:
                    out += bytes([IAC, DONT, option])
                elif verb == DO:
                    out += bytes([IAC, WONT, option])
            else:
                out += answer_strictly(device, event[1], event[2])
        if payload:
            device.note("data " + payload.hex())
        connection.sendall(bytes(out))


def answer_strictly(device, command, value):
    """The answer to a command; its value in the command's width."""
    number = int.from_bytes(value, "big")
    if command in device.settings:
        if number:
            device.settings[command] = number  # 0 asks
        return subnegotiation(command + 100, device.settings[command].to_bytes(len(value), "big"))
    if command == SET_CONTROL:
        outputs = {8: ("DTR", True), 9: ("DTR", False), 11: ("RTS", True), 12: ("RTS", False)}
        report = device.drive(*outputs[number]) if number in outputs else b""
        return subnegotiation(SET_CONTROL + 100, value) + report
    if command == NOTIFY_MODEMSTATE:
        device.note("ask")
        return subnegotiation(NOTIFY_MODEMSTATE + 100, bytes([device.lines() & device.mask]))
    if command == SET_MODEMSTATE_MASK:
        device.mask = number
        return subnegotiation(SET_MODEMSTATE_MASK + 100, value)
    return b""


def hang_up(connection, last_words):
    """Sends its last words and closes its side, then takes what the client
    still sends until it closes too: the client sees an orderly end, where a
    close with its bytes unread would be a reset."""
    connection.sendall(last_words)
    connection.shutdown(socket.SHUT_WR)
    connection.settimeout(10)
    while connection.recv(4096):
        pass


def serve_client(connection, behaviour, record=Record(None)):
    if behaviour == "strict":
        serve_strictly(connection, record)
        return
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
    parser.add_argument("--record", help="the file the strict server's device appends what reaches it to")
    arguments = parser.parse_args(argv)
    record = Record(arguments.record)
    serve_clients(arguments.port, lambda connection: serve_client(connection, arguments.behaviour, record))

if __name__ == "__main__":
    sys.exit(main())
