"""The real program with COM1 on a port of another machine, as a user's port
map names it (COM1=rfc2217://...): pyserial's RFC 2217 server on
127.0.0.1, serving loop:// (with DTR and RTS on, CTS, DSR and DCD are).
The program runs where this machine's serial devices are /dev/null, and
without PORT_COM1, so that the map is what names COM1."""

import os
import shutil
import tempfile

from harness.desktop import wait_for
from harness.hidden_ports import hidden
from harness.line_tester import BINARY, DIALOG_TITLE, MAIN_TITLE, SANITIZER_ENV, DesktopTestCase
from harness.network_servers import PyserialServer
from harness.program import ProgramRun

# Far beyond a reconnection at the library's rate: only a fault waits longer.
EVENT_TIMEOUT = 20


class NetworkPortTest(DesktopTestCase):

    def user_map(self, url):
        config = tempfile.mkdtemp(prefix="comtest-config-")
        self.addCleanup(shutil.rmtree, config, True)
        os.makedirs(os.path.join(config, "comtest"))
        with open(os.path.join(config, "comtest", "ports.conf"), "w") as text:
            text.write(f"# a lab's port\nCOM1={url}\n")
        return config

    def test_the_window_shows_the_servers_lines_and_them_again_when_it_is_back(self):
        with PyserialServer() as server:
            env = self.desktop.env(**SANITIZER_ENV, XDG_CONFIG_HOME=self.user_map(server.url()))
            env.pop("PORT_COM1", None)
            with ProgramRun(hidden([BINARY]), env, self.desktop.scratch) as tool:
                window = self.desktop.window_titled(MAIN_TITLE, tool.pid)
                self.assertEqual(self.desktop.windows_titled(DIALOG_TITLE, pid=tool.pid), [])
                wait_for(lambda: self.glyphs.shown(window) == "1110", "the server's lines", EVENT_TIMEOUT)
                server.kill()
                wait_for(lambda: self.glyphs.shown(window) == "0000", "the lines of a server gone", EVENT_TIMEOUT)
                server.start()
                wait_for(lambda: self.glyphs.shown(window) == "1110", "the lines of the server back", EVENT_TIMEOUT)
                self.desktop.close_window(window)
                self.assertEqual(tool.wait(), 0)
                said = tool.errors()
                self.assertIn(f"port: COM1 ({server.url()}) went away: ", said)
                self.assertIn(f"port: COM1 ({server.url()}) is back\n", said)
