#!/usr/bin/python3
"""The .deb as a user meets it: build it from the Debian source package
(scripts/debian-source.sh) with dpkg-buildpackage, check the source and
binary packages with lintian and its AppStream metadata with appstreamcli,
install it with apt-get,
validate its menu entry, start the program from the entry's Exec line under
Xvfb with a window manager, COM1 named by the user's port map, close the
window, remove the package.

Needs root (or sudo without a password); skips otherwise, and skips when a
comtest package is already installed, since that one would be replaced.
Whatever it installs it removes again, also when a check fails. COM1 is a
pseudo-terminal of the test's own, never a port of the machine: the program
runs where this machine's serial devices are hidden.
"""

import argparse
import configparser
import fcntl
import glob
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import PIL.Image

from harness.desktop import Desktop, DesktopError, stop_process
from harness.hidden_ports import hidden
from harness.pseudo_terminal import PseudoTerminal

PACKAGE = "comtest"
TITLE = "Test COM portu. Čísla vývodů na CACON 9."
WINDOW_TITLE = "COM ports"
ICON_SIZES = [32, 48, 64, 96, 128, 256]
ICON = "/usr/share/icons/hicolor/{0}x{0}/apps/comtest.png"
SYSTEM_MAP = "/etc/comtest/ports.conf"
INSTALLED_FILES = [
    "/usr/bin/comtest",
    "/usr/bin/comtest-ports",
    "/usr/bin/comtest-ports-window",
    "/usr/lib/comtest/libport.so",
    SYSTEM_MAP,
    "/usr/share/applications/comtest.desktop",
    "/usr/share/applications/comtest-ports-window.desktop",
    "/usr/share/metainfo/org.example.comtest.metainfo.xml",
    "/usr/share/metainfo/org.example.comtest.ports_window.metainfo.xml",
    "/usr/share/man/man1/comtest.1.gz",
    "/usr/share/man/man1/comtest-ports.1.gz",
    "/usr/share/man/man1/comtest-ports-window.1.gz",
    "/usr/share/comtest/translations/comtest-ports-window_cs.qm",
    "/usr/share/doc/comtest/copyright",
    "/usr/share/doc/comtest/changelog.Debian.gz",
] + [ICON.format(size) for size in ICON_SIZES]
# Dependencies the program cannot run without: the toolkit's libraries,
# read from the binaries, and what it loads or uses without linking it.
REQUIRED_DEPENDS = ["libqt6widgets6", "libqt6serialport6", "qt6-qpa-plugins", "fonts-crosextra-carlito"]
# Not among them, Qt's Wayland plugin: on a Wayland desktop the program starts
# on X11 through XWayland, and only a desktop without XWayland needs it.
UNWANTED_DEPENDS = ["qt6-wayland", "libqt6waylandclient6"]
# Display numbers of its own, apart from the end-to-end tests'.
DISPLAYS = range(41, 50)
SKIP = 77
# Runs of this test from several build trees take turns: each installs and
# removes the same package.
LOCK_FILE = "/tmp/comtest-package-test.lock"
# A loaded 2-core machine can take long to start a Qt program.
WINDOW_TIMEOUT = 60
EXIT_TIMEOUT = 30


class Failure(Exception):
    pass


def run(argv, **kwargs):
    """Runs a command, failing with its output when it does not succeed."""
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)
    if result.returncode != 0:
        raise Failure(f"{' '.join(argv)} ended with {result.returncode}:\n{result.stdout}")
    return result.stdout


def installed_packages():
    """Every package of which dpkg holds anything: installed, half installed or its configuration."""
    out = run(["dpkg-query", "-W", "-f", "${Package}:${Architecture} ${db:Status-Abbrev}\n"])
    return {name for name, status in (line.split()[:2] for line in out.splitlines()) if status[1] != "n"}


def is_installed(package):
    result = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Abbrev}", package],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return result.returncode == 0 and result.stdout.startswith("i")


class Machine:
    """apt-get as root, remembering what it installed so that it can all go again."""

    def __init__(self, privilege):
        self.privilege = privilege
        self.before = None

    def apt_get(self, *args):
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        # A stop request waits until apt-get is done: stopped half-way, it
        # would leave the package half installed or half removed.
        stops = {signal.SIGTERM, signal.SIGINT}
        signal.pthread_sigmask(signal.SIG_BLOCK, stops)
        try:
            return run(self.privilege + ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300", *args], env=env)
        finally:
            signal.pthread_sigmask(signal.SIG_UNBLOCK, stops)

    def install(self, deb):
        self.before = installed_packages()
        return self.apt_get("install", "--no-install-recommends", deb)

    def restore(self):
        """Purges the package and whatever its installation brought with it."""
        if self.before is None:
            return
        added = sorted(name.split(":")[0] for name in installed_packages() - self.before)
        if added:
            self.apt_get("purge", *added)
        self.before = None


def check_package_file(deb, version):
    fields = run(["dpkg-deb", "-f", deb, "Package", "Version", "Depends"])
    print(fields, end="")
    packaged = re.search(r"^Version: (.*)$", fields, re.M).group(1)
    if packaged.rsplit("-", 1)[0] != version:
        raise Failure(f"the package's version {packaged} is not of the release being built, {version}")
    depends = re.search(r"^Depends: (.*)$", fields, re.M)
    names = {d.split()[0] for d in depends.group(1).split(", ")} if depends else set()
    missing = [d for d in REQUIRED_DEPENDS if d not in names]
    if missing:
        raise Failure(f"the package does not depend on {', '.join(missing)}")
    unwanted = [d for d in UNWANTED_DEPENDS if d in names]
    if unwanted:
        raise Failure(f"the package depends on {', '.join(unwanted)}")
    listing = run(["dpkg-deb", "-c", deb])
    for path in INSTALLED_FILES:
        if f" .{path}\n" not in listing + "\n":
            raise Failure(f"the package lacks {path}:\n{listing}")
    # What an administrator writes in the system's port map survives upgrades.
    conffiles = run(["dpkg-deb", "--info", deb, "conffiles"]).split()
    if conffiles != [SYSTEM_MAP]:
        raise Failure(f"the package's conffiles are {conffiles}, not {SYSTEM_MAP}")


def check_port_maps():
    """The installed command, and the system's map it installs: an example
    with no entry, so that every port is still its own device."""
    usage = run(["/usr/bin/comtest-ports", "--help"])
    if not usage.startswith("Usage: comtest-ports "):
        raise Failure(f"comtest-ports --help says {usage!r}")
    # Reads the map and writes nothing; lists no device.
    said = run(["/usr/bin/comtest-ports", "--system", "unset", "COM1"])
    if said != f"COM1 is not in {SYSTEM_MAP}\n":
        raise Failure(f"the system's port map as installed: {said!r}")
    # A change to it and back, as an administrator makes it, under the
    # map's lock, which stays beside the map until the package is purged.
    with open(SYSTEM_MAP, "rb") as shipped:
        before = shipped.read()
    terminal = PseudoTerminal()
    try:
        run(hidden(["/usr/bin/comtest-ports", "--system", "set", "COM1", terminal.path]))
        run(["/usr/bin/comtest-ports", "--system", "unset", "COM1"])
    finally:
        terminal.hang_up()
    with open(SYSTEM_MAP, "rb") as changed:
        if changed.read() != before:
            raise Failure(f"{SYSTEM_MAP} set and unset again is not as shipped")
    if not os.path.isfile(SYSTEM_MAP + ".lock"):
        raise Failure(f"comtest-ports left no lock beside {SYSTEM_MAP}")


def check_lintian(packages):
    """Debian's own checks of the source and binary packages: no error and
    no warning. The info and pedantic tags are shown too; any that stays is
    overridden in the package, with its reason (debian/*lintian-overrides).
    Not --show-overrides: with it, lintian 2.116 (Debian 12) counts an
    overridden warning as a failure."""
    result = subprocess.run(["lintian", "--fail-on", "error,warning", "--display-info", "--pedantic", *packages],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    print(f"lintian: {result.stdout.strip() or 'no tags'}")
    if result.returncode != 0:
        raise Failure(f"lintian ended with {result.returncode}:\n{result.stderr}")


def check_appstream(tree):
    """What software centres read of the package, with the menu entry it
    names, as AppStream's validator sees it: not even a pedantic hint. The
    metadata is written for AppStream 1.0; a validator before 1.0 (Debian
    12's 0.16) knows no developer element yet, which replaced developer_name,
    and only that is let pass."""
    result = subprocess.run(["appstreamcli", "validate-tree", "--no-net", "--pedantic", tree],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(f"appstreamcli: {result.stdout.strip()}")
    issues = re.findall(r"^\s*[EWIP]: .*$", result.stdout, re.M)
    if appstream_version() < (1, 0):
        issues = [issue for issue in issues if not re.search(r":\d+: unknown-tag developer$", issue)]
    if result.returncode != 0 or issues:
        raise Failure(f"appstreamcli validate-tree ended with {result.returncode}, {len(issues)} issues")


def appstream_version():
    found = re.search(r"(\d+)\.(\d+)", run(["appstreamcli", "--version"]))
    if not found:
        raise Failure("appstreamcli --version names no version")
    return int(found.group(1)), int(found.group(2))


def check_moved_install(unpacked, workdir):
    """The program finds its own port library relative to itself, wherever the tree lies."""
    moved = os.path.join(workdir, "moved")
    os.rename(unpacked, moved)
    env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
    out = run(["ldd", os.path.join(moved, "usr/bin/comtest")], env=env)
    found = re.search(r"^\s*libport\.so => (\S+) ", out, re.M)
    expected = os.path.join(moved, "usr/lib/comtest/libport.so")
    if not found or os.path.realpath(found.group(1)) != os.path.realpath(expected):
        raise Failure(f"a moved install does not find its own libport.so:\n{out}")


def png_pixels(path):
    """(width, height, set of RGBA pixels) of a PNG."""
    with PIL.Image.open(path) as picture:
        if picture.format != "PNG":
            raise Failure(f"{path} is not a PNG but {picture.format}")
        rgba = picture.convert("RGBA")
    pixels = rgba.tobytes()
    return rgba.width, rgba.height, {pixels[at:at + 4] for at in range(0, len(pixels), 4)}


def check_icons():
    """Each size is a PNG of that size; the larger ones are the 32 x 32 picture
    scaled without smoothing, so they hold no colour it lacks."""
    drawn = png_pixels(ICON.format(32))[2]
    for size in ICON_SIZES:
        width, height, pixels = png_pixels(ICON.format(size))
        if (width, height) != (size, size):
            raise Failure(f"{ICON.format(size)} is {width} x {height}")
        blended = pixels - drawn
        if blended:
            raise Failure(f"{ICON.format(size)} has {len(blended)} colours the 32 x 32 icon lacks: it was smoothed")


def exec_argv(desktop_file):
    """The command line of a desktop entry's Exec key, without field codes."""
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(desktop_file, encoding="utf-8")
    argv = [a for a in shlex.split(entry["Desktop Entry"]["Exec"]) if not re.fullmatch(r"%[fFuUdDnNickvm]", a)]
    return [a.replace("%%", "%") for a in argv]


def user_map_naming(home, device):
    """A home whose user's port map makes COM1 device, through a link as
    /dev/serial/by-id/ names an adapter; the link."""
    link = os.path.join(home, "by-id", "usb-Test_Adapter_T1-if00-port0")
    os.makedirs(os.path.dirname(link))
    os.symlink(device, link)
    os.makedirs(os.path.join(home, ".config", "comtest"))
    with open(os.path.join(home, ".config", "comtest", "ports.conf"), "w") as ports:
        ports.write(f"COM1={link}\n")
    return link


def holds(pid, device):
    # By the file itself, not by the name its link shows: a program in a
    # mount namespace of its own may show its files by other names (in a
    # chroot, by the names they have outside it).
    wanted = os.stat(device)
    for fd in glob.glob(f"/proc/{pid}/fd/*"):
        try:
            if os.path.samestat(os.stat(fd), wanted):
                return True
        except OSError:
            pass
    return False


def menu_entry_command(desktop, entry, installed):
    """The command line of a menu entry, and the environment a desktop's
    menu starts it with; it must start the installed program."""
    argv = exec_argv(entry)
    env = desktop.env()
    program = shutil.which(argv[0], path=env["PATH"])
    if program != installed:
        raise Failure(f"{entry}'s Exec {argv} starts {program}, not {installed}")
    return argv, env


def close_and_wait(desktop, process, window):
    """Closes the window by the window manager; the program must end with
    status 0."""
    desktop.x("wmctrl", "-i", "-c", window)
    try:
        status = process.wait(EXIT_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure(f"the program did not end within {EXIT_TIMEOUT} s of closing its window")
    if status != 0:
        raise Failure(f"the program ended with status {status}")


def start_from_menu_entry(desktop, workdir):
    argv, env = menu_entry_command(desktop, "/usr/share/applications/comtest.desktop", "/usr/bin/comtest")
    terminal = PseudoTerminal()
    device = terminal.path
    # The program's output goes to a file, which never fills up and blocks
    # it as a pipe nobody reads would, and is there to read when it fails.
    with tempfile.TemporaryFile(mode="w+") as output:
        try:
            # As from a desktop's menu: nothing but the user's home says
            # which device COM1 is.
            env["HOME"] = os.path.join(workdir, "home")
            link = user_map_naming(env["HOME"], device)
            print(f"starting {argv} on {desktop.display}, COM1={link} in the user's port map")
            process = subprocess.Popen(hidden(argv), env=env, stdin=subprocess.DEVNULL, stdout=output,
                                       stderr=subprocess.STDOUT)
            try:
                window = wait_for_window(desktop, process)
                name = desktop.x("xdotool", "getwindowname", window).rstrip("\n")
                if name != TITLE:
                    raise Failure(f"the window's title is {name!r}")
                if not holds(process.pid, device):
                    raise Failure(f"the window is open but the program holds no {device}")
                close_and_wait(desktop, process, window)
            finally:
                stop_process(process)
        except Failure as failure:
            output.seek(0)
            raise Failure(f"{failure}\nthe program's output: {output.read().strip() or '(none)'}") from None
        finally:
            terminal.hang_up()


def start_ports_window(desktop, workdir):
    """The COM ports window from its menu entry: the installed program, its
    window by its title, and its end by the window manager with status 0.
    It opens no port, and lists them where this machine's are hidden."""
    argv, env = menu_entry_command(desktop, "/usr/share/applications/comtest-ports-window.desktop",
                                   "/usr/bin/comtest-ports-window")
    env["HOME"] = os.path.join(workdir, "window-home")
    os.makedirs(env["HOME"])
    with tempfile.TemporaryFile(mode="w+") as output:
        print(f"starting {argv} on {desktop.display}")
        process = subprocess.Popen(hidden(argv), env=env, stdin=subprocess.DEVNULL, stdout=output,
                                   stderr=subprocess.STDOUT)
        try:
            close_and_wait(desktop, process, wait_for_window(desktop, process, WINDOW_TITLE))
        except Failure as failure:
            output.seek(0)
            raise Failure(f"{failure}\nits output: {output.read().strip() or '(none)'}") from None
        finally:
            stop_process(process)


def wait_for_window(desktop, process, title=TITLE):
    pattern = "^" + re.escape(title) + "$"
    deadline = time.monotonic() + WINDOW_TIMEOUT
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise Failure(f"the program ended with status {process.returncode} before its window appeared")
        found = desktop.x("xdotool", "search", "--all", "--onlyvisible", "--pid", str(process.pid),
                          "--name", pattern, check=False).split()
        if found:
            return found[0]
        time.sleep(0.2)
    # What there is instead: the program's windows, shown or not, and what
    # the window manager manages.
    own = [f"{window} {desktop.x('xdotool', 'getwindowname', window, check=False).strip()!r}"
           for window in desktop.x("xdotool", "search", "--all", "--pid", str(process.pid), check=False).split()]
    managed = desktop.x("wmctrl", "-l", check=False).strip()
    raise Failure(f"no window titled {title!r} within {WINDOW_TIMEOUT} s; the program's windows: "
                  f"{', '.join(own) or 'none'}; managed windows: {managed or 'none'}; "
                  f"window manager: {desktop.x('wmctrl', '-m', check=False).splitlines()[:1] or 'none'}")


def check_removed():
    if is_installed(PACKAGE):
        raise Failure("the package is still installed after purging it")
    # The lock beside the system's map, and the map's folder, go too.
    left = [path for path in INSTALLED_FILES + [os.path.dirname(SYSTEM_MAP)] if os.path.lexists(path)]
    if left:
        raise Failure(f"left behind after purging the package: {', '.join(left)}")


def privilege():
    if os.geteuid() == 0:
        return []
    if shutil.which("sudo") and subprocess.run(["sudo", "-n", "true"], stderr=subprocess.DEVNULL).returncode == 0:
        return ["sudo", "-n"]
    return None


def build(source_dir, work_dir):
    """The source package of the tree, and the binary package built from it
    as dpkg-buildpackage builds it: (the .dsc, the .deb). The build-time
    tests are left out (nocheck): they are the unit tests the suite runs
    anyway, and scripts/test-debian-package.sh runs them in clean chroots.
    It compiles on half the processors, the suite's other tests running
    beside it."""
    source = os.path.join(work_dir, "source")
    dsc = run([os.path.join(source_dir, "scripts", "debian-source.sh"), source]).strip()
    tree = [entry.path for entry in os.scandir(source) if entry.is_dir()]
    env = dict(os.environ, DEB_BUILD_OPTIONS=f"nocheck parallel={max(1, (os.cpu_count() or 2) // 2)}")
    output = run(["dpkg-buildpackage", "--build=binary", "--no-sign"], cwd=tree[0], env=env)
    debs = glob.glob(os.path.join(source, f"{PACKAGE}_*.deb"))
    if len(debs) != 1:
        raise Failure(f"dpkg-buildpackage made {debs}, not one {PACKAGE} .deb:\n{output}")
    return dsc, debs[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source-dir", required=True, help="the tree the package is made of")
    parser.add_argument("--work-dir", required=True, help="where the package is built, made anew")
    parser.add_argument("--version", required=True, help="the release being built")
    args = parser.parse_args()
    # Stopped from outside, still undo what was done.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))

    root = privilege()
    if root is None:
        print("skipped: installing a package needs root or sudo without a password")
        return SKIP
    # Not following a link: the lock lies in a directory anyone can write.
    lock = os.open(LOCK_FILE, os.O_WRONLY | os.O_CREAT | os.O_NOFOLLOW, 0o644)
    fcntl.flock(lock, fcntl.LOCK_EX)
    if is_installed(PACKAGE):
        print(f"skipped: a {PACKAGE} package is installed already and would be replaced")
        return SKIP

    machine = Machine(root)
    workdir = args.work_dir
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    # apt-get reads a local package as its own unprivileged user.
    os.chmod(workdir, 0o755)
    try:
        dsc, deb = build(args.source_dir, workdir)
        print(f"{os.path.basename(deb)}: {os.path.getsize(deb)} bytes")
        check_package_file(deb, args.version)
        check_lintian([dsc, deb])
        unpacked = os.path.join(workdir, "unpacked")
        run(["dpkg-deb", "-x", deb, unpacked])
        check_appstream(unpacked)
        check_moved_install(unpacked, workdir)

        try:
            machine.install(deb)
            for path in INSTALLED_FILES:
                if not os.path.isfile(path):
                    raise Failure(f"{path} not installed")
            run(["desktop-file-validate", "/usr/share/applications/comtest.desktop",
                 "/usr/share/applications/comtest-ports-window.desktop"])
            check_icons()
            check_port_maps()
            with Desktop(DISPLAYS, menu_environment=True) as desktop:
                start_from_menu_entry(desktop, workdir)
                start_ports_window(desktop, workdir)
        finally:
            machine.restore()
        check_removed()
    except (Failure, DesktopError, AssertionError) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
