"""An X server of its own with a window manager on it, and the means to look
at and drive its windows from outside, as a person at that desktop would."""

import argparse
import io
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import PIL.Image

from harness.started import Started

# Display numbers kept for these tests, so that they never take another's:
# enough for several suites run at once on one machine, each with its
# desktops side by side.
DISPLAY_NUMBERS = range(21, 40)
SCREEN = (1024, 768)
# How long the server and the window manager may take to start: far beyond
# what a loaded machine needs, it only bounds a hang.
START_TIMEOUT = 60


def wait_for(condition, what, timeout=20.0, interval=0.05):
    """Polls condition() until it gives something true, and returns that.
    The timeout only bounds a hang: it is far beyond what a loaded machine
    needs."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


def _read_line(fd, timeout):
    """A line from a pipe, without its newline; what came before the pipe
    closed; None when the time ran out first."""
    answer = b""
    deadline = time.monotonic() + timeout
    while not answer.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return None
        chunk = os.read(fd, 16)
        if not chunk:
            break
        answer += chunk
    return answer.decode(errors="replace").strip()


def _text(log):
    """What a process wrote to its log, or that it wrote nothing."""
    log.flush()
    log.seek(0)
    text = log.read().decode(errors="replace").strip()
    return "\n" + text if text else "(no output)"


def stop_process(process):
    """Ends a process: asked first, then killed."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Image:
    """A screenshot, as PIL reads it; a pixel is its 3 bytes of RGB."""

    def __init__(self, picture):
        self.picture = picture.convert("RGB")
        self.width, self.height = self.picture.size

    @classmethod
    def decode(cls, data):
        """An image from its file's bytes, in any format PIL reads."""
        with PIL.Image.open(io.BytesIO(data)) as picture:
            return cls(picture)

    @classmethod
    def open(cls, path):
        with PIL.Image.open(path) as picture:
            return cls(picture)

    @classmethod
    def from_rgb(cls, width, height, rgb):
        """An image from rows of RGB pixels, as crop() gives them."""
        return cls(PIL.Image.frombytes("RGB", (width, height), rgb))

    def pixel(self, x, y):
        return bytes(self.picture.getpixel((x, y)))

    def crop(self, x, y, width, height):
        """The region's pixels, row after row, as one byte string."""
        return self.picture.crop((x, y, x + width, y + height)).tobytes()

    def region_pixels(self, x, y, width, height):
        """All pixels of a region as ((x, y), rgb)."""
        rgb = self.crop(x, y, width, height)
        for at in range(0, len(rgb), 3):
            row, column = divmod(at // 3, width)
            yield (x + column, y + row), rgb[at:at + 3]


class DesktopError(RuntimeError):
    """The desktop did not start; the message holds why, in the X server's
    or the window manager's own words."""


class Desktop(Started):
    """Xvfb on the first free display of display_numbers, with openbox.

    With menu_environment, programs on it get only what a program started
    from a desktop's menu gets (DISPLAY, PATH, HOME, LANG, XDG_RUNTIME_DIR),
    nothing of the environment the tests run in."""

    def __init__(self, display_numbers=DISPLAY_NUMBERS, menu_environment=False, screen=SCREEN):
        self.display_numbers = display_numbers
        self.menu_environment = menu_environment
        self.screen = screen
        self.processes = []
        self.scratch = tempfile.mkdtemp(prefix="comtest-desktop-")
        self.display = None

    def _start(self):
        self._start_server()
        self._start_window_manager()

    def close(self):
        for process in reversed(self.processes):
            stop_process(process)
        self.processes.clear()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def _log(self, name):
        """A file in the scratch directory for a process's output."""
        return open(os.path.join(self.scratch, name), "w+b")

    def _start_server(self):
        tried = []
        for number in self.display_numbers:
            read_end, write_end = os.pipe()
            with self._log(f"Xvfb-{number}.log") as log:
                try:
                    # -displayfd: Xvfb claims the display itself, atomically,
                    # and says when it accepts clients, so nothing has to
                    # probe it first. -noreset: otherwise the server resets
                    # whenever its last client leaves, and turns away whoever
                    # connects meanwhile, as openbox right after such a probe
                    # ("Failed to open the display").
                    server = subprocess.Popen(
                        ["Xvfb", f":{number}", "-screen", "0", f"{self.screen[0]}x{self.screen[1]}x24", "-nolisten", "tcp",
                         "-noreset", "-displayfd", str(write_end)],
                        pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
                finally:
                    os.close(write_end)
                self.processes.append(server)
                try:
                    answer = _read_line(read_end, START_TIMEOUT)
                finally:
                    os.close(read_end)
                if answer == str(number):
                    self.display = f":{number}"
                    return
                # Taken (Xvfb ends at once then, closing the pipe), or no
                # answer in time.
                if answer is not None:
                    try:
                        server.wait(10)
                    except subprocess.TimeoutExpired:
                        pass
                stop_process(server)
                self.processes.remove(server)
                status = f"did not answer within {START_TIMEOUT} s" if answer is None else (
                    f"ended with {server.returncode}")
                tried.append(f":{number} {status}: {_text(log)}")
        raise DesktopError(f"no free X display among :{self.display_numbers[0]}-:{self.display_numbers[-1]}:\n"
                           + "\n".join(tried))

    def _start_window_manager(self):
        # Configuration and cache homes of its own: openbox's stock settings,
        # whatever the user running the tests has configured, and its log
        # not in the user's home, where every desktop would share one.
        homes = {"XDG_CONFIG_HOME": os.path.join(self.scratch, "config"),
                 "XDG_CACHE_HOME": os.path.join(self.scratch, "cache")}
        for home in homes.values():
            os.mkdir(home)
        with self._log("openbox.log") as log:
            manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(**homes),
                                       stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            self.processes.append(manager)
            deadline = time.monotonic() + START_TIMEOUT
            while "window id #" not in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False):
                if manager.poll() is not None:
                    raise DesktopError(f"openbox ended with {manager.returncode} on {self.display} before "
                                       f"it managed the screen: {_text(log)}")
                if time.monotonic() > deadline:
                    raise DesktopError(f"openbox did not manage the screen of {self.display} within "
                                       f"{START_TIMEOUT} s: {_text(log)}")
                time.sleep(0.05)

    def env(self, **extra):
        """The environment of a program on this desktop."""
        if self.menu_environment:
            env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": os.environ.get("HOME", "/root"),
                   "LANG": "C.UTF-8"}
        else:
            env = {key: value for key, value in os.environ.items()
                   if key not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
            env.update(QT_QPA_PLATFORM="xcb")
        runtime = os.path.join(self.scratch, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update(DISPLAY=self.display, XDG_RUNTIME_DIR=runtime)
        env.update(extra)
        return env

    def x(self, *command, check=True):
        """Runs an X client on this desktop; its output."""
        done = subprocess.run(command, env=self.env(), stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=60)
        if check and done.returncode != 0:
            raise AssertionError(f"{' '.join(command)}: {done.returncode} {done.stderr.strip()}")
        return done.stdout

    # Windows ---------------------------------------------------------------

    def windows_titled(self, title, visible=True, pid=None):
        """Ids of the windows whose title is exactly title (of process pid)."""
        command = ["xdotool", "search", "--all"] + (["--onlyvisible"] if visible else []) + (
            ["--pid", str(pid)] if pid else []) + ["--name", "^" + re.escape(title) + "$"]
        return [int(w) for w in self.x(*command, check=False).split()]

    def window_titled(self, title, pid=None):
        """The one visible window of that title (of process pid), once it is there."""
        windows = wait_for(lambda: self.windows_titled(title, pid=pid), f'a window titled "{title}"')
        if len(windows) != 1:
            raise AssertionError(f'{len(windows)} windows titled "{title}"')
        return windows[0]

    def managed_windows(self):
        """The windows the window manager manages now."""
        listed = self.x("xprop", "-root", "_NET_CLIENT_LIST", check=False)
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", listed)]

    def property(self, window, name, format_=""):
        text = self.x("xprop", "-id", str(window), "-notype", *( [format_] if format_ else []), name, check=False)
        match = re.match(re.escape(name) + r"\s*=\s*(.*)", text, re.S)
        return match.group(1).strip() if match else None

    def title(self, window):
        value = self.property(window, "_NET_WM_NAME")
        # xprop quotes the text and escapes quotes and backslashes in it.
        return re.sub(r'\\(.)', r'\1', value[1:-1]) if value else None

    def client_geometry(self, window):
        """(x, y, width, height) of the window's client area on the screen."""
        info = self.x("xwininfo", "-id", str(window))
        field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))

    def map_state(self, window):
        info = self.x("xwininfo", "-id", str(window), check=False)
        match = re.search(r"Map State:\s+(\w+)", info)
        return match.group(1) if match else None

    def frame_extents(self, window):
        """(left, right, top, bottom) of the frame the window manager put around it."""
        value = self.property(window, "_NET_FRAME_EXTENTS")
        return tuple(int(v) for v in value.split(",")) if value else None

    def outer_geometry(self, window):
        """(x, y, width, height) of the window with its frame."""
        extents = self.frame_extents(window)
        if not extents:
            return None
        left, right, top, bottom = extents
        x, y, width, height = self.client_geometry(window)
        return (x - left, y - top, width + left + right, height + top + bottom)

    def activate(self, window):
        self.x("xdotool", "windowactivate", "--sync", str(window))
        wait_for(lambda: self.x("xdotool", "getwindowfocus", check=False).split() == [str(window)],
                 "the window to take the keyboard focus")

    def key(self, window, keys):
        """Types keys into the window, as from the keyboard."""
        self.activate(window)
        self.x("xdotool", "key", keys)

    def type(self, window, text):
        """Types text into the window, as from the keyboard."""
        self.activate(window)
        self.x("xdotool", "type", "--delay", "20", text)

    def clipboard(self):
        """What the clipboard holds as text; empty when nothing does."""
        return self.x("xclip", "-o", "-selection", "clipboard", check=False)

    def close_window(self, window):
        """Asks the window manager to close the window, as its close button does."""
        self.x("wmctrl", "-i", "-c", hex(window))

    def screenshot(self):
        done = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env(), capture_output=True,
                              timeout=60, check=True)
        return Image.decode(done.stdout)


def keep(shot, name):
    """Writes a screenshot (an Image) as NAME.png into the folder
    COMTEST_SHOTS names, when it names one, for a person to look at."""
    folder = os.environ.get("COMTEST_SHOTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
        shot.picture.save(os.path.join(folder, name + ".png"))


def serve(argv=None):
    """A desktop for a script: prints its display once openbox manages the
    screen, and keeps it until it is told to end (SIGTERM, SIGINT)."""
    parser = argparse.ArgumentParser(prog="python3 -m harness.desktop", description=serve.__doc__)
    parser.add_argument("--displays", default=f"{DISPLAY_NUMBERS[0]}-{DISPLAY_NUMBERS[-1]}",
                        help="the display numbers to claim the first free of, FIRST-LAST or one number")
    parser.add_argument("--screen", default=f"{SCREEN[0]}x{SCREEN[1]}", help="WIDTHxHEIGHT")
    arguments = parser.parse_args(argv)
    first, _, last = arguments.displays.partition("-")
    width, height = (int(v) for v in arguments.screen.split("x"))
    for ending in (signal.SIGTERM, signal.SIGINT):
        signal.signal(ending, lambda *_: sys.exit(0))
    try:
        with Desktop(range(int(first), int(last or first) + 1), screen=(width, height)) as desktop:
            print(desktop.display, flush=True)
            while True:
                signal.pause()
    except DesktopError as error:
        sys.exit(f"desktop: {error}")


if __name__ == "__main__":
    serve()
