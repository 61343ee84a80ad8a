"""A pseudo-terminal whose slave side stands in for a serial device.

Run as a program, for the benchmark: it prints the slave's name and holds
the master side until it is ended (SIGTERM, SIGINT), which hangs it up.

    python3 -m harness.pseudo_terminal
"""

import os
import signal
import sys


class PseudoTerminal:
    """A pseudo-terminal whose slave side stands in for a serial device."""

    def __init__(self):
        self.master, slave = os.openpty()
        self.path = os.ttyname(slave)
        os.close(slave)

    def hang_up(self):
        """What a pulled USB adapter looks like to the program holding it."""
        if self.master is not None:
            os.close(self.master)
            self.master = None


def hold():
    for ending in (signal.SIGTERM, signal.SIGINT):
        signal.signal(ending, lambda *_: sys.exit(0))
    terminal = PseudoTerminal()
    try:
        print(terminal.path, flush=True)
        while True:
            signal.pause()
    finally:
        terminal.hang_up()


if __name__ == "__main__":
    hold()
