"""Wayland compositors of a test's own, from Debian's packages: weston and
GNOME's mutter, headless, each with its XWayland when asked for one; weston
also on its X11 backend, in a window of a test X server whose keyboard and
pointer it then takes (its headless backend has none).

Each compositor has a runtime directory of its own (XDG_RUNTIME_DIR, mode
700) holding its socket, so that neither the socket's name nor the session
is shared with anyone, and its XWayland claims the first free X display
itself. The windows on that display are read and driven as on the desktops
of harness.desktop (xdotool, xprop, xwininfo); weston photographs its own
screen."""

import ctypes
import glob
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

from harness.desktop import SCREEN, START_TIMEOUT, Desktop, DesktopError, Image, wait_for

# What a desktop session tells its programs; a program in a compositor's
# session gets that compositor's, and nothing of the session the tests run in.
SESSION_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_SESSION_TYPE", "XDG_RUNTIME_DIR",
                     "XAUTHORITY", "QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
                     "DESKTOP_SESSION", "DBUS_SESSION_BUS_ADDRESS")
# The socket's name in the compositor's own runtime directory.
SOCKET = "wayland-comtest"
X11_SOCKETS = "/tmp/.X11-unix"


class CompositorError(DesktopError):
    """The compositor is not there or did not start; the message says why,
    in its own words where it said any."""


def _session_free_environment(**extra):
    env = {key: value for key, value in os.environ.items() if key not in SESSION_VARIABLES}
    env.update(extra)
    return env


def find(shot, picture):
    """Where picture (an Image) stands whole in shot, as (x, y); None when
    it is not there. The row of the picture with the most colours in it is
    looked for first, then the rest compared where that row is found."""
    rows = [picture.crop(0, y, picture.width, 1) for y in range(picture.height)]
    key = max(range(picture.height), key=lambda y: len({rows[y][i:i + 3] for i in range(0, len(rows[y]), 3)}))
    whole = picture.crop(0, 0, picture.width, picture.height)
    for y in range(key, shot.height - picture.height + key + 1):
        line = shot.crop(0, y, shot.width, 1)
        at = line.find(rows[key])
        while at >= 0:
            if at % 3 == 0:
                x = at // 3
                if x + picture.width <= shot.width and shot.crop(x, y - key, picture.width, picture.height) == whole:
                    return x, y - key
            at = line.find(rows[key], at + 1)
    return None


def window_picture(session, window):
    """What an X window of session (a Desktop or a Compositor with its
    XWayland) shows inside, as its X server has it."""
    done = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"], env=session.env(),
                          capture_output=True, timeout=60, check=True)
    return Image.decode(done.stdout)


def _read(path):
    try:
        with open(path, errors="replace") as text:
            return text.read()
    except FileNotFoundError:
        return ""


def read_picture(path):
    """A PNG (or any image PIL reads) as an Image."""
    return Image.open(path)


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


def ask_to_close(display, window):
    """Sends the window WM_DELETE_WINDOW, what an X window manager sends
    when its close button is pressed."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay(display.encode())
    if not connection:
        raise AssertionError(f"cannot open X display {display}")
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = xlib.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not xlib.XSendEvent(connection, window, 0, 0, ctypes.byref(event)):
            raise AssertionError(f"could not send window {window} WM_DELETE_WINDOW")
        xlib.XFlush(connection)
    finally:
        xlib.XCloseDisplay(connection)


class Compositor(Desktop):
    """A Wayland compositor of the test's own, with its XWayland if
    xwayland. Desktop's means for X windows work on that XWayland; display
    is None without one."""

    name = "compositor"

    def __init__(self, xwayland=True, screen=SCREEN):
        super().__init__(screen=screen)
        self.xwayland = xwayland
        self.socket = SOCKET
        self.runtime = os.path.join(self.scratch, "runtime")
        os.mkdir(self.runtime, 0o700)
        # What it writes on its standard output and error.
        self.output_path = os.path.join(self.scratch, f"{self.name}.out")

    def env(self, **extra):
        """A program's environment in this compositor's session, as a
        Wayland desktop sets it: its socket, its XWayland's display if it
        runs one, the session's type; no platform named for Qt."""
        env = _session_free_environment(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket,
                                        XDG_SESSION_TYPE="wayland")
        if self.display:
            env["DISPLAY"] = self.display
        env.update(extra)
        return env

    def _own_environment(self, **extra):
        """The compositor's own environment: homes in the scratch directory,
        so that nothing of the user's is read or written."""
        homes = {name: os.path.join(self.scratch, name.lower()) for name in
                 ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME")}
        for home in homes.values():
            os.makedirs(home, exist_ok=True)
        return _session_free_environment(XDG_RUNTIME_DIR=self.runtime, HOME=self.scratch, **homes, **extra)

    def _spawn(self, argv, env):
        """Starts the compositor in a process group of its own, which close()
        ends whole: the clients and the XWayland it starts go with it."""
        if shutil.which(argv[0]) is None:
            raise CompositorError(f"{argv[0]} is not installed")
        if self.xwayland:
            # Where X servers put their sockets, as a booted system has it
            # (Xvfb makes it itself; weston fails without it).
            try:
                os.mkdir(X11_SOCKETS, 0o1777)
                os.chmod(X11_SOCKETS, 0o1777)
            except FileExistsError:
                pass
        with open(self.output_path, "ab") as output:
            process = subprocess.Popen(argv, env=env, cwd=self.scratch, stdin=subprocess.DEVNULL, stdout=output,
                                       stderr=output, start_new_session=True)
        self.processes.append(process)
        return process

    def log(self):
        """What the compositor has said so far."""
        return _read(self.output_path)

    def _wait_for_log(self, pattern, what):
        """The first match of pattern in the compositor's output, once it is
        there; fails with that output when the compositor ends first or the
        time runs out."""
        deadline = time.monotonic() + START_TIMEOUT
        while True:
            match = re.search(pattern, self.log(), re.M)
            if match:
                return match
            ended = [p for p in self.processes if p.poll() is not None]
            if ended:
                raise CompositorError(f"{self.name} ended with {ended[0].returncode} before {what}:\n{self.log()}")
            if time.monotonic() > deadline:
                raise CompositorError(f"{self.name}: no {what} within {START_TIMEOUT} s:\n{self.log()}")
            time.sleep(0.05)

    def close(self):
        for process in reversed(self.processes):
            for ending, wait in ((signal.SIGTERM, 10), (signal.SIGKILL, None)):
                try:
                    os.killpg(process.pid, ending)
                except ProcessLookupError:
                    break
                try:
                    process.wait(wait)
                    break
                except subprocess.TimeoutExpired:
                    pass
            # What else of the group outlived its leader, until it is gone.
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    break
                time.sleep(0.05)
        self.processes.clear()
        shutil.rmtree(self.scratch, ignore_errors=True)


class Weston(Compositor):
    """weston with its desktop shell and the pixman renderer. Headless by
    default; given host, a Desktop, on its X11 backend in a window there,
    whose keyboard and pointer reach its windows (press, click). Started
    with its debug protocol, for screenshots, and its protocol log, for what
    its clients ask of it (requests)."""

    name = "weston"

    def __init__(self, xwayland=True, host=None, screen=SCREEN):
        super().__init__(xwayland, screen)
        self.host = host
        self.output = None
        # Its log, the protocol's too, apart from what it writes on its
        # standard output and error.
        self.log_path = os.path.join(self.scratch, "weston.log")
        self._places = {}

    def log(self):
        return _read(self.log_path) + _read(self.output_path)

    def _start(self):
        backend = "x11-backend.so" if self.host else "headless-backend.so"
        argv = ["weston", f"--backend={backend}", *self._pixman(), f"--width={self.screen[0]}",
                f"--height={self.screen[1]}", f"--socket={self.socket}", "--no-config", "--debug",
                "--logger-scopes=log,proto", f"--log={self.log_path}"]
        if self.xwayland:
            argv.append("--xwayland")
        extra = {"DISPLAY": self.host.display} if self.host else {}
        self._spawn(argv, self._own_environment(**extra))
        if self.xwayland:
            self.display = self._wait_for_log(r"xserver listening on display (:\d+)", "XWayland's display").group(1)
        self._wait_for_log(r"launching '.*weston-desktop-shell'", "its shell")
        socket = os.path.join(self.runtime, self.socket)
        try:
            wait_for(lambda: os.path.exists(socket), f"weston's socket {socket}", START_TIMEOUT)
        except AssertionError as error:
            raise CompositorError(f"{error}:\n{self.log()}") from None
        if self.host:
            self.output = int(self._wait_for_log(r"x11 output \d+x\d+, window id (\d+)", "its window").group(1))
            wait_for(lambda: self.host.map_state(self.output) == "IsViewable", "weston's window to be shown",
                     START_TIMEOUT)

    @staticmethod
    def _pixman():
        """The pixman renderer, as this weston asks for it: weston 12 and
        later name the renderer, earlier ones take --use-pixman. (Headless,
        the default renders nothing at all.)"""
        version = subprocess.run(["weston", "--version"], capture_output=True, text=True, timeout=30).stdout
        major = re.search(r"(\d+)\.", version)
        return ["--renderer=pixman"] if major and int(major.group(1)) >= 12 else ["--use-pixman"]

    def requests(self, interface, request):
        """The arguments of each request of that name its clients have made
        so far, in order, as the protocol log writes them."""
        pattern = rf"\brq {re.escape(interface)}@\d+\.{re.escape(request)}\((.*)\)\s*$"
        return re.findall(pattern, self.log(), re.M)

    def events(self, interface, event):
        """Likewise the events of that name it has sent its clients."""
        pattern = rf"\bev {re.escape(interface)}@\d+\.{re.escape(event)}\((.*)\)\s*$"
        return re.findall(pattern, self.log(), re.M)

    def screenshot(self):
        """The screen as weston draws it (weston-screenshooter, which its
        debug protocol allows)."""
        with tempfile.TemporaryDirectory(dir=self.scratch) as folder:
            done = subprocess.run(["weston-screenshooter"], cwd=folder, env=self.env(), capture_output=True,
                                  text=True, timeout=60)
            pictures = glob.glob(os.path.join(folder, "*.png"))
            if done.returncode != 0 or len(pictures) != 1:
                raise AssertionError(f"weston-screenshooter ended with {done.returncode}, wrote {pictures}: "
                                     f"{done.stderr.strip()}")
            return read_picture(pictures[0])

    def client_geometry(self, window):
        """(x, y, width, height) of an X window's inside on weston's screen.
        weston's X window manager does not keep the X side's places those of
        its screen, so the window's picture from XWayland is looked for in a
        picture of the screen (again if the window changed in between); the
        place found is kept, since nothing here moves windows."""
        if window not in self._places:
            def found():
                try:
                    picture = window_picture(self, window)
                except subprocess.CalledProcessError:
                    return None  # not to be read yet: just mapped, or being framed
                at = find(self.screenshot(), picture)
                return at and (*at, picture.width, picture.height)
            self._places[window] = wait_for(found, f"window {window} on weston's screen", timeout=20)
        return self._places[window]

    def close_window(self, window):
        """Asks an X window to close, as weston's frame's close button does."""
        ask_to_close(self.display, window)

    # The X11 backend's input -----------------------------------------------

    def click(self, x, y):
        """A click of the pointer's first button at x, y of weston's screen."""
        self.host.activate(self.output)
        self.host.x("xdotool", "mousemove", "--window", str(self.output), str(x), str(y), "click", "1")

    def point_at(self, x, y):
        """Moves the pointer to x, y of weston's screen, where its picture then
        stands in screenshots."""
        self.host.x("xdotool", "mousemove", "--window", str(self.output), str(x), str(y))

    def press(self, keys):
        """Types keys (xdotool's names) into the window that has weston's
        keyboard focus."""
        self.host.key(self.output, keys)

    def type(self, text):
        """Types text into the window that has weston's keyboard focus."""
        self.host.type(self.output, text)


class Mutter(Compositor):
    """GNOME's mutter as a headless Wayland display server with a virtual
    monitor, in a D-Bus session of its own (dbus-run-session) and with its
    settings in memory."""

    name = "mutter"

    def _start(self):
        if shutil.which("mutter") is None:
            raise CompositorError("mutter is not installed")
        argv = ["dbus-run-session", "--", "mutter", "--headless", "--wayland", f"--wayland-display={self.socket}",
                f"--virtual-monitor={self.screen[0]}x{self.screen[1]}"]
        if not self.xwayland:
            argv.append("--no-x11")
        self._spawn(argv, self._own_environment(GSETTINGS_BACKEND="memory"))
        self._wait_for_log(r"Using Wayland display name '" + re.escape(self.socket) + "'", "its Wayland socket")
        if self.xwayland:
            displays = self._wait_for_log(r"Using public X11 display (:\d+)(?:, \(using (:\d+) for managed services)?",
                                          "XWayland's display")
            self.display = displays.group(1)
            self._x_displays = [display for display in displays.groups() if display]
            # XWayland lets in only the holders of its cookie.
            self.xauthority = wait_for(lambda: glob.glob(os.path.join(self.runtime, ".mutter-Xwaylandauth.*")),
                                       "XWayland's authority file", START_TIMEOUT)[0]

    def env(self, **extra):
        env = super().env()
        if self.display:
            env["XAUTHORITY"] = self.xauthority
        env.update(extra)
        return env

    def close(self):
        super().close()
        # mutter claims its X displays itself, and leaves their lock files
        # and sockets behind when it is ended by a signal: those whose lock
        # names a process that is gone are its own.
        for display in getattr(self, "_x_displays", []):
            number = display.lstrip(":")
            lock = f"/tmp/.X{number}-lock"
            try:
                with open(lock) as text:
                    holder = int(text.read().strip())
                os.kill(holder, 0)
                continue
            except ProcessLookupError:
                pass
            except (OSError, ValueError):
                continue
            for path in (os.path.join(X11_SOCKETS, f"X{number}"), lock):
                try:
                    os.unlink(path)
                except FileNotFoundError:
                    pass
