"""pyserial's RFC 2217 server (Debian's python3-serial), serving one port to
one client at a time on 127.0.0.1 only: its example binds every interface,
so this serves its PortManager from a listener of its own. It prints its
port once it listens, and runs until it is ended.

    python3 -m harness.pyserial_server [--port PORT] [SERIAL_URL]

With loop:// (the default), CTS follows RTS and DSR follows DTR; DCD
reads 1 and RI 0.
"""

import argparse
import select
import sys
import time

import serial
import serial.rfc2217

from harness.network_servers import serve_clients

# pyserial's example looks at the lines once a second, apart from what it
# answers at once; so does this.
LINE_CHECK_INTERVAL = 1.0


class Writer:
    """What PortManager writes its answers to."""

    def __init__(self, connection):
        self.connection = connection

    def write(self, data):
        self.connection.sendall(data)


def serve(port_manager_class, serial_port, connection):
    manager = port_manager_class(serial_port, Writer(connection))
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
    parser.add_argument("url", nargs="?", default="loop://")
    arguments = parser.parse_args(argv)
    serial_port = serial.serial_for_url(arguments.url, do_not_open=True)
    serial_port.timeout = 0
    serial_port.open()
    serve_clients(arguments.port,
                  lambda connection: serve(serial.rfc2217.PortManager, serial_port, connection))

if __name__ == "__main__":
    sys.exit(main())
