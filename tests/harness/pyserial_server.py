"""pyserial's RFC 2217 server (Debian's python3-serial), serving one port to
one client at a time on 127.0.0.1 only: its example binds every interface,
so this serves its PortManager from a listener of its own. It prints its
port once it listens, and runs until it is ended.

    python3 -m harness.pyserial_server [--port PORT] [--record FILE] [SERIAL_URL]

With loop:// (the default), CTS follows RTS and DSR follows DTR; DCD
reads 1 and RI 0. With --record, it appends to FILE a line for each thing
that reaches its port, as the scripted server's strict mode does:
"connect" for each client, "DTR 0", "RTS 1", ... for each output set,
"ask" for each request for the lines, "data HEX" for bytes that reached
the data line.
"""

import argparse
import logging
import select
import sys
import time

import serial
import serial.rfc2217

from harness.network_servers import Record, serve_clients

# pyserial's example looks at the lines once a second, apart from what it
# answers at once; so does this.
LINE_CHECK_INTERVAL = 1.0


class Writer:
    """What PortManager writes its answers to."""

    def __init__(self, connection):
        self.connection = connection

    def write(self, data):
        self.connection.sendall(data)


class RecordedPort:
    """The serial port as PortManager drives it, each output set and each
    byte written to it recorded on the way."""

    def __init__(self, port, record):
        object.__setattr__(self, "_port", port)
        object.__setattr__(self, "_record", record)

    def __getattr__(self, name):
        return getattr(self._port, name)

    def __setattr__(self, name, value):
        if name in ("dtr", "rts"):
            self._record(f"{name.upper()} {int(bool(value))}")
        setattr(self._port, name, value)

    def write(self, data):
        self._record("data " + bytes(data).hex())
        return self._port.write(data)


class RequestsRecorded(logging.Handler):
    """What PortManager logs of a request for the lines, as "ask"."""

    def __init__(self, record):
        super().__init__(logging.INFO)
        self.record = record

    def emit(self, entry):
        if entry.getMessage() == "request for modem state":
            self.record("ask")


def port_manager_logger(record):
    logger = logging.getLogger("pyserial-server")
    logger.setLevel(logging.INFO)
    logger.propagate = False
    logger.addHandler(RequestsRecorded(record))
    return logger


def serve(port_manager_class, serial_port, connection, record=Record(None), logger=None):
    record("connect")
    manager = port_manager_class(serial_port, Writer(connection), logger)
    next_check = time.monotonic() + LINE_CHECK_INTERVAL
    while True:
        left = max(0.0, next_check - time.monotonic())
        if select.select([connection], [], [], left)[0]:
            data = connection.recv(1024)
            if not data:
                return
            # What the client sends that is data goes to the port; the
            # port's own data is not served, since nobody here reads it.
            payload = bytes(manager.filter(data))
            if payload:
                serial_port.write(payload)
        if time.monotonic() >= next_check:
            manager.check_modem_lines()
            next_check += LINE_CHECK_INTERVAL


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m harness.pyserial_server", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--record", help="the file what reaches the port is appended to")
    parser.add_argument("url", nargs="?", default="loop://")
    arguments = parser.parse_args(argv)
    serial_port = serial.serial_for_url(arguments.url, do_not_open=True)
    serial_port.timeout = 0
    serial_port.open()
    record = Record(arguments.record)
    logger = port_manager_logger(record) if arguments.record else None
    port = RecordedPort(serial_port, record) if arguments.record else serial_port
    serve_clients(arguments.port,
                  lambda connection: serve(serial.rfc2217.PortManager, port, connection, record, logger))

if __name__ == "__main__":
    sys.exit(main())
