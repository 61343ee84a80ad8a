#!/usr/bin/env python3
"""The hardware stage: boots a QEMU guest on this machine's installed Debian
kernel, in software emulation, and runs the guest-side checks there against
the kernel's own serial drivers: a 16550 UART (8250) and an FTDI adapter on
xHCI (ftdi_sio) that this script pulls and plugs back when the guest asks,
with Debian's udev where a check asks for it; and the UART served by
ser2net in the guest to the host's port library, through QEMU's user
network and a forward on the host's 127.0.0.1 only.

The guest's root is built here from the build tree and the installed
packages. Each check's result is printed on its own line as it comes; the
guest's whole console follows when anything fails. Exit status 0 only when
every scenario ran and passed."""

import argparse
import glob
import socket
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import time

from brltty import BrlttyError, add_brltty
from guestroot import UNPACKERS, GuestRoot
from harness.hidden_ports import hidden
from machine import GuestMachine, MachineError

HERE = os.path.dirname(os.path.abspath(__file__))

BUSYBOX = "/bin/busybox"
XVFB = "/usr/bin/Xvfb"
# udev as Debian runs it, which names the USB adapter under /dev/serial/by-id/
# and tells Qt SerialPort what it is: the daemon, its control program, and
# of Debian's rules those that make the serial links and set up the nodes
# (the others take the guest seconds to read, for devices it lacks; the
# hardware database only adds names of vendors and models).
UDEVD = "/lib/systemd/systemd-udevd"
UDEVADM = "/usr/bin/udevadm"
UDEV_RULES = ["/usr/lib/udev/rules.d/50-udev-default.rules", "/usr/lib/udev/rules.d/60-serial.rules"]
# Xvfb compiles its keymap with xkbcomp from the keyboard descriptions.
XKBCOMP = "/usr/bin/xkbcomp"
XKB_DATA = "/usr/share/X11/xkb"
FONT_CONFIGURATION = "/etc/fonts"
# The locale the guest's programs run in (LANG below), which the C library
# loads from here: without it they run in "C", which Qt 6.8 warns of on
# standard error.
LOCALE = "/usr/lib/locale/C.utf8"
# The faces the window asks for, as this machine resolves them.
FONT_FAMILIES = ["Calibri", "MS Sans Serif"]
# The drivers of the USB adapter and of the network card, with what they
# need, in load order.
USB_MODULES = ["xhci_pci", "ftdi_sio"]
NETWORK_MODULES = ["virtio_pci", "virtio_net"]
# ser2net in the guest: the RFC 2217 server of labs, on the guest's UART,
# at a port of the guest's own network that QEMU forwards from the host's
# 127.0.0.1 (and from nowhere else); the gensio plugins it loads for that
# (TCP, Telnet, a serial device), from the folder of gensio's version.
SER2NET = "/usr/sbin/ser2net"
SER2NET_PLUGINS = [f"/usr/libexec/x86_64-linux-gnu/gensio/*/libgensio_{name}.so" for name in ("net", "telnet", "serialdev")]
GUEST_ADDRESS = "10.0.2.15"
GUEST_SER2NET_PORT = 3001
SER2NET_CONFIG = f"""connection: &uart
  accepter: telnet(rfc2217),tcp,{GUEST_SER2NET_PORT}
  connector: serialdev,/dev/ttyS1,9600n81,local
  options:
    kickolduser: false
"""
# Kernel modules as the guest's root takes them: plain, or compressed as it
# can unpack them.
MODULE_SUFFIXES = (".ko",) + tuple(".ko" + suffix for suffix in UNPACKERS)
# The adapters the guest may ask to pull and plug back: QEMU devices on the
# xHCI controller, each with a line that stays idle, and a serial number of
# its own as a real FTDI adapter has (QEMU's own is made from the socket it
# is in, and so is udev's by-id name of it then).
ADAPTERS = {
    "usb-adapter": {"driver": "usb-serial", "id": "adapter0", "bus": "xhci.0", "chardev": "adapter0-line",
                    "always-plugged": True, "serial": "CT000001"},
}
# Sanitizer settings of a sanitizer build, carried into the guest.
CARRIED_VARIABLES = ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")

# Bounds on a run that hangs; a good run takes a fraction of them.
GUEST_TIME_LIMIT = 300
SCENARIO_TIME_LIMIT = 120


class StageError(Exception):
    pass


def version_key(version):
    return tuple(int(number) for number in re.findall(r"\d+", version))


def installed_kernel():
    """The newest /boot/vmlinuz-VERSION whose modules are installed under
    /lib/modules/VERSION: (image, modules directory)."""
    found = []
    for image in glob.glob("/boot/vmlinuz-*"):
        version = os.path.basename(image)[len("vmlinuz-"):]
        modules = os.path.join("/lib/modules", version)
        if os.path.isfile(os.path.join(modules, "modules.dep")):
            found.append((version_key(version), image, modules))
    if not found:
        raise StageError("no kernel to boot: no /boot/vmlinuz-VERSION with its modules in /lib/modules/VERSION "
                         "(the package linux-image-amd64 installs them)")
    _, image, modules = max(found)
    return image, modules


def module_load_order(modules_dir, names):
    """The module files that names need, each after what it depends on."""
    depends = {}
    with open(os.path.join(modules_dir, "modules.dep")) as listing:
        for line in listing:
            path, _, needs = line.partition(":")
            depends[path] = needs.split()
    by_name = {os.path.basename(path).split(".ko")[0].replace("-", "_"): path for path in depends}
    # What this kernel has built in (Debian 13's virtio_pci) needs no loading.
    built_in = set()
    if os.path.isfile(os.path.join(modules_dir, "modules.builtin")):
        with open(os.path.join(modules_dir, "modules.builtin")) as listing:
            built_in = {os.path.basename(line.strip()).split(".ko")[0].replace("-", "_") for line in listing}
    order = []

    def visit(path):
        if path in order:
            return
        for need in depends[path]:
            visit(need)
        if not path.endswith(MODULE_SUFFIXES):
            raise StageError(f"{path}: a module in a compression that the guest's root cannot unpack")
        order.append(path)

    for name in names:
        if name in built_in:
            continue
        if name not in by_name:
            raise StageError(f"the kernel in {modules_dir} has no module {name}")
        visit(by_name[name])
    return [os.path.join(modules_dir, path) for path in order]


def font_files():
    files = set()
    for family in FONT_FAMILIES:
        done = subprocess.run(["fc-match", "-f", "%{file}", family], capture_output=True, text=True, timeout=60)
        if done.returncode != 0 or not os.path.isfile(done.stdout):
            raise StageError(f"no font file for {family}: {done.stderr.strip()}")
        files.add(done.stdout)
    return sorted(files)


def named_files(value):
    """Absolute paths of existing files among the key=value pairs of a
    sanitizer setting (a suppressions file)."""
    return [pair.split("=", 1)[1] for pair in value.split(":")
            if "=" in pair and pair.split("=", 1)[1].startswith("/") and os.path.isfile(pair.split("=", 1)[1])]


def build_root(arguments, modules, scenarios):
    root = GuestRoot()
    root.add_character_device("/dev/console", 5, 1)
    for directory in ("/proc", "/sys", "/root", "/run", "/var/lib/xkb"):
        root.add_directory(directory)
    root.add_directory("/tmp", 0o1777)
    # Where the serial library puts its lock files, as on Debian.
    root.add_directory("/run/lock", 0o1777)
    root.add_link("/var/lock", "../run/lock")
    root.add_directory("/tmp/runtime", 0o700)

    root.add_program(BUSYBOX)
    with open(os.path.join(HERE, "init.sh"), "rb") as init:
        root.add_data("/init", init.read(), 0o755)
    for program in (arguments.checks, arguments.program, arguments.ports, XVFB, XKBCOMP, UDEVD, UDEVADM, SER2NET):
        root.add_program(program)
    for pattern in SER2NET_PLUGINS:
        for plugin in glob.glob(pattern):
            root.add_program(plugin)
    root.add_data("/etc/hardware/ser2net.yaml", SER2NET_CONFIG)
    for rules in UDEV_RULES:
        root.add_path(rules)
    # Qt loads it from its own plugin directory, where it stands here too.
    root.add_program(arguments.xcb_plugin)
    root.add_path(XKB_DATA)
    root.add_path(FONT_CONFIGURATION)
    root.add_path(LOCALE)
    for font in font_files():
        root.add_path(font)
    # Unpacked, since the guest's insmod loads only plain modules.
    modules = [root.add_unpacked(module) for module in modules]

    environment = {
        "HARDWARE_CHECKS": arguments.checks,
        "COMTEST_BINARY": arguments.program,
        "COMTEST_PORTS": arguments.ports,
        "SCENARIO_LIMIT": str(SCENARIO_TIME_LIMIT + 3 * (arguments.bench or 0)),
        "SER2NET": SER2NET,
        "SER2NET_CONFIG": "/etc/hardware/ser2net.yaml",
        "SER2NET_PORT": str(GUEST_SER2NET_PORT),
        "HOME": "/root",
        "LANG": "C.UTF-8",
        "XDG_RUNTIME_DIR": "/tmp/runtime",
    }
    environment.update(add_brltty(root))
    if arguments.bench:
        environment["LINE_RECORD_SECONDS"] = str(arguments.bench)
    for name in CARRIED_VARIABLES:
        if name in os.environ:
            environment[name] = os.environ[name]
            for path in named_files(os.environ[name]):
                root.add_path(path)
    root.add_data("/etc/hardware/environment",
                  "".join(f"export {name}={shlex.quote(value)}\n" for name, value in environment.items()))
    root.add_data("/etc/hardware/modules", "".join(module + "\n" for module in modules))
    root.add_data("/etc/hardware/scenarios", "".join(name + "\n" for name in scenarios))
    return root


def device_option(properties):
    return ",".join([properties["driver"]] + [
        f"{key}={'on' if value is True else value}" for key, value in properties.items() if key != "driver"])


def machine_devices():
    devices = [["-device", "qemu-xhci,id=xhci"]]
    for adapter in ADAPTERS.values():
        devices += [["-chardev", f"null,id={adapter['chardev']}"], ["-device", device_option(adapter)]]
    return devices


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def network_option(host_port):
    """QEMU's user network with ser2net's port forwarded from the host's
    127.0.0.1 alone; restrict=on keeps the guest from reaching out."""
    return (f"user,model=virtio-net-pci,restrict=on,"
            f"hostfwd=tcp:127.0.0.1:{host_port}-{GUEST_ADDRESS}:{GUEST_SER2NET_PORT}")


def read_through_ser2net(port_driver, host_port):
    """The host's port library on ser2net's port in the guest, as COM1: the
    UART's lines with DTR and RTS driven (in loopback DTR drives DSR and
    RTS CTS; OUT2, on, drives DCD). Prints its checks and figures; whether
    all passed."""
    url = f"rfc2217://127.0.0.1:{host_port}"
    env = dict(os.environ, PORT_COM1=url, XDG_CONFIG_HOME="/nonexistent/no-config-for-tests")
    driver = subprocess.Popen(hidden([port_driver]), env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, bufsize=1)
    passed = True

    def step(line):
        driver.stdin.write(line + "\n")
        return driver.stdout.readline().split()[1:]

    def check(name, ok, detail):
        nonlocal passed
        passed = passed and ok
        print(f"{'PASS' if ok else 'FAIL'} host.network.{name}: {detail}")

    try:
        opened, took = step("OPENCOM COM1:9600,N,8,1")
        check("open", opened == "1", f"OPENCOM with COM1 on {url} returned {opened}")
        print(f"FIGURE host.network.open = {took} ms")
        if opened == "1":
            # In the order the tool calls them, then each output alone.
            for call, lines in (("DTR 1", None), ("RTS 1", "1110"), ("RTS 0", "0110"), ("DTR 0", "0010"),
                                ("RTS 1", "1010")):
                step(call)
                if lines:
                    read, after = step(f"WAIT {lines} 20000")
                    check(call.replace(" ", "(") + ")", read == lines, f"CTS DSR DCD RI read {read}, expected {lines}")
                    print(f"FIGURE host.network.{call.replace(' ', '')} = {after} ms to the lines reported")
    except (BrokenPipeError, IndexError, ValueError):
        check("driver", False, "port-driver ended early")
    finally:
        driver.stdin.close()
        driver.wait(30)
        for line in driver.stderr.read().splitlines():
            print(f"SHOW host.network: {line}")
    return passed


def serve(machine, request, arguments):
    """Carries out a guest's request "@@host N ACTION ADAPTER"; what to
    answer."""
    _, number, *words = request.split()
    try:
        action, name = words
        if action == "network":
            if not read_through_ser2net(arguments.port_driver, arguments.host_port):
                raise MachineError(f"the host's library did not read the UART's lines through {name}")
            return f"@@done {number}"
        adapter = ADAPTERS[name]
        if action == "pull":
            machine.execute("device_del", id=adapter["id"])
            machine.wait_for_event("DEVICE_DELETED", device=adapter["id"])
        elif action == "plug":
            machine.execute("device_add", **adapter)
        else:
            raise MachineError(f"no action {action}")
    except (ValueError, KeyError, MachineError) as error:
        return f"@@failed {number} {error or 'a request it cannot read'}"
    return f"@@done {number}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--checks", required=True, help="the guest-side checks (hardware-checks)")
    parser.add_argument("--program", required=True, help="the line tester (comtest)")
    parser.add_argument("--ports", required=True, help="the command that lists ports and writes port maps")
    parser.add_argument("--xcb-plugin", required=True, help="Qt's X11 platform plugin (libqxcb.so)")
    parser.add_argument("--port-driver", required=True, help="the port library's C interface on stdin (port-driver)")
    parser.add_argument("--bench", type=int, metavar="SECONDS",
                        help="run the benchmark's scenarios instead, each measuring for SECONDS")
    arguments = parser.parse_args()
    # The guest has them at the same absolute paths.
    for name in ("checks", "program", "ports", "xcb_plugin", "port_driver"):
        setattr(arguments, name, os.path.abspath(getattr(arguments, name)))
    begun = time.monotonic()

    kernel, modules_dir = installed_kernel()
    modules = module_load_order(modules_dir, USB_MODULES + NETWORK_MODULES)
    arguments.host_port = free_port()
    scenarios = subprocess.run([arguments.checks, "--list-bench" if arguments.bench else "--list"],
                               capture_output=True, text=True, check=True,
                               timeout=60).stdout.split()
    print(f"kernel {kernel}; scenarios {' '.join(scenarios)}")

    with tempfile.TemporaryDirectory(prefix="comtest-guest-") as scratch:
        root = build_root(arguments, modules, scenarios)
        initrd = os.path.join(scratch, "initrd.cpio")
        root.write(initrd)
        print(f"FIGURE host.root = {os.path.getsize(initrd) / 2**20:.1f} MiB, {len(root.entries)} entries, "
              f"built in {time.monotonic() - begun:.1f} s")

        machine = GuestMachine(kernel, initrd, scratch, machine_devices(), network=network_option(arguments.host_port))
        problems, ended, passed, done = [], {}, 0, False
        try:
            machine.start()
            for line in machine.lines(machine.started + GUEST_TIME_LIMIT + 3 * (arguments.bench or 0)):
                if line.startswith(("PASS ", "FAIL ", "FIGURE ", "SHOW ")):
                    print(line)
                    passed += line.startswith("PASS ")
                    if line.startswith("FAIL "):
                        problems.append(line)
                elif line.startswith("@@host "):
                    answer = serve(machine, line, arguments)
                    print(f"host: {line[len('@@host '):]} -> {answer}")
                    machine.type_line(answer)
                elif line.startswith("@@guest-up "):
                    print(f"FIGURE host.boot = {time.monotonic() - machine.started:.1f} s to the guest's drivers "
                          f"loaded ({line.split()[1]} s of guest uptime)")
                elif line.startswith("@@scenario-end "):
                    _, name, status = line.split()
                    ended[name] = status
                elif line.startswith("@@guest-done"):
                    done = True
        except MachineError as error:
            problems.append(str(error))
        finally:
            status = machine.exit_status() if done else None
            machine.close()

        for name in scenarios:
            if ended.get(name) != "0":
                problems.append(f"scenario {name} " + (f"ended with status {ended[name]}" if name in ended
                                                       else "did not end"))
        if not done:
            problems.append("the guest did not finish")
        elif status != 0:
            problems.append(f"QEMU ended with status {status}")
        print(f"FIGURE host.stage = {time.monotonic() - begun:.1f} s in all")
        print(f"hardware stage: {passed} checks passed, {len([p for p in problems if p.startswith('FAIL ')])} failed")
        if problems:
            print("\nWhat went wrong:\n  " + "\n  ".join(problems))
            print("\nThe guest's console:\n" + "\n".join(machine.console))
            print("\nQEMU's errors:\n" + machine.stderr_text)
            return 1
    return 0


if __name__ == "__main__":
    # A stop from outside (ctest's own time limit) still ends QEMU.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    try:
        sys.exit(main())
    except (StageError, BrlttyError) as error:
        print(f"hardware stage: {error}", file=sys.stderr)
        sys.exit(1)
