"""A pseudo-terminal whose slave side stands in for a serial device."""

import os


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
