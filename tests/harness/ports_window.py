"""The COM ports window (comtest-ports-window) as a process on a test
desktop or in a compositor's session: started with a port map of the
test's own and no PORT_COMn of the test's environment, and its titles in
English and Czech."""

import os

from harness.program import ProgramRun

BINARY = os.environ.get("COMTEST_PORTS_WINDOW_BINARY", "")
PORTS_BINARY = os.environ.get("COMTEST_PORTS_BINARY", "")
TITLE = "COM ports"
CZECH_TITLE = "Porty COM"
MAP_HEADER = "# Which device each COM port stands for, one COMn=DEVICE a line: see comtest-ports(1).\n"


def user_map(config):
    """The user's port map under the configuration home config."""
    return os.path.join(config, "comtest", "ports.conf")


def read_map(config):
    """The user's map as text; None when it is not there."""
    try:
        with open(user_map(config), encoding="utf-8") as file:
            return file.read()
    except FileNotFoundError:
        return None


class PortsWindow(ProgramRun):
    """One run of the window in session (a Desktop or a Compositor), its
    map under config; only the variables in env name ports. prefix runs
    it through a command, such as hidden_ports.hidden."""

    def __init__(self, session, config, prefix=None, lang="C.UTF-8", **env):
        environment = {name: value for name, value in session.env(**env).items() if not name.startswith("PORT_COM")}
        environment.update(XDG_CONFIG_HOME=config, LANG=lang)
        environment.update({name: value for name, value in env.items() if name.startswith("PORT_COM")})
        argv = prefix([BINARY]) if prefix else [BINARY]
        super().__init__(argv, environment, config)
        self.session = session

    def window(self, title=TITLE):
        return self.session.window_titled(title, self.pid)
