"""USB serial adapters plugged in and pulled by a test, in a machine of the
test's own: a mount namespace (entered as hidden_ports enters one, this
machine's serial devices /dev/null first) whose /dev, /sys and /run are
tmpfs of its own, holding none of this machine's devices, and whose /etc is
an overlay whose changes go nowhere. An adapter there is what the kernel
and udev make of one: its device under sysfs, its entry in udev's database,
the node /dev/ttyUSBn, and its link under /dev/serial/by-id/; the node is a
pseudo-terminal of the test's, which a program opens as it would the
adapter. comtest-ports lists it with its maker, product and serial number,
as it lists a real one, from this /sys and udev's database in this /run;
libudev, should a program ask it, is told to take this /sys for sysfs
(SYSTEMD_DEVICE_VERIFY_SYSFS=0).

    enter(path)          runs the script at path again inside such a
                         namespace; returns there (the devices are made
                         with make_machine())
    make_machine()       the namespace's own /dev, /sys, /run and /etc; the
                         scratch folder every other file of the test goes in
    Adapter(n, ...)      plugged in as /dev/ttyUSBn: plug(), pull()
"""

import os
import subprocess
import tempfile

from harness import hidden_ports
from harness.own_mounts import mount, overlay_etc
from harness.pseudo_terminal import PseudoTerminal

INSIDE = "COMTEST_STAND_IN_ADAPTERS_INSIDE"
# What a program needs of /dev beside the adapters: taken from this
# machine's, where its serial devices are already hidden.
DEVICE_NODES = ["null", "zero", "full", "random", "urandom", "tty"]
DEVICE_FOLDERS = ["pts", "shm"]
BY_ID = "/dev/serial/by-id"
USB_SERIAL_MAJOR = 188
# Where the adapters hang in sysfs: a USB controller's port each.
CONTROLLER = "/sys/devices/pci0000:00/0000:00:14.0/usb1"


def enter(path):
    """Starts the script at path again in a mount namespace of its own with
    this machine's serial devices hidden; returns only there."""
    hidden_ports.enter(path, INSIDE)


def _write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as file:
        file.write(text)


def _link(target, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    os.symlink(os.path.relpath(target, os.path.dirname(path)), path)


def make_machine():
    """Replaces /dev, /sys, /run and /etc of this namespace; the scratch
    folder, a tmpfs of its own."""
    if os.environ.get(INSIDE) != "1":
        raise RuntimeError("make_machine() outside the namespace enter() makes")
    place = tempfile.mkdtemp(prefix="comtest-machine-")
    mount("-t", "tmpfs", "-o", "mode=0755", "tmpfs", place)
    # This machine's /dev as the namespace has it, the hidden devices with it,
    # for the few nodes taken from it.
    host_dev = os.path.join(place, "host-dev")
    os.mkdir(host_dev)
    mount("--rbind", "/dev", host_dev)
    mount("-t", "tmpfs", "-o", "mode=0755", "tmpfs", "/dev")
    for name in DEVICE_NODES:
        open(os.path.join("/dev", name), "w").close()
        mount("--bind", os.path.join(host_dev, name), os.path.join("/dev", name))
    for name in DEVICE_FOLDERS:
        os.mkdir(os.path.join("/dev", name))
        mount("--bind", os.path.join(host_dev, name), os.path.join("/dev", name))
    # New pseudo-terminals come from the pts mounted here, as in a container.
    for name, target in [("ptmx", "pts/ptmx"), ("fd", "/proc/self/fd"), ("stdin", "/proc/self/fd/0"), ("stdout", "/proc/self/fd/1"),
                         ("stderr", "/proc/self/fd/2")]:
        os.symlink(target, os.path.join("/dev", name))
    subprocess.run(["umount", "--lazy", "--recursive", host_dev], check=True, timeout=30)
    os.rmdir(host_dev)
    mount("-t", "tmpfs", "-o", "mode=0755", "tmpfs", "/sys")
    os.makedirs("/sys/class/tty")
    for bus in ("usb", "usb-serial"):
        os.makedirs(f"/sys/bus/{bus}/drivers/ftdi_sio")
    mount("-t", "tmpfs", "-o", "mode=0755", "tmpfs", "/run")
    os.makedirs("/run/udev/data")
    os.mkdir("/run/lock")
    os.chmod("/run/lock", 0o1777)
    overlay_etc(place)
    # libudev refuses a /sys that is not sysfs unless told.
    os.environ["SYSTEMD_DEVICE_VERIFY_SYSFS"] = "0"
    return place


class Adapter:
    """An FTDI-like USB serial adapter as /dev/ttyUSB<number>, not plugged
    in until plug()."""

    def __init__(self, number=0, vendor="FTDI", model="FT232R USB UART", serial="A10K3XYZ", ids=("0403", "6001")):
        self.number = number
        self.vendor, self.model, self.serial, self.ids = vendor, model, serial, ids
        self.node = f"/dev/ttyUSB{number}"
        self.by_id = f"{BY_ID}/usb-{vendor}_{model.replace(' ', '_')}_{serial}-if00-port0"
        self.usb = f"{CONTROLLER}/1-{number + 1}"
        self.tty = f"{self.usb}/1-{number + 1}:1.0/ttyUSB{number}/tty/ttyUSB{number}"
        self.terminal = None

    def plug(self, mode=None, group=None):
        """Plugs it in as the kernel and udev do: the device, its data, its
        node, then its link. mode and group, if given, are the node's."""
        number, (vendor_id, product_id) = self.number, self.ids
        self.terminal = PseudoTerminal()
        _write(f"{self.usb}/uevent", f"DEVTYPE=usb_device\nPRODUCT={vendor_id.lstrip('0')}/{product_id}/600\n")
        interface = os.path.dirname(os.path.dirname(os.path.dirname(self.tty)))
        _write(f"{interface}/uevent", "DEVTYPE=usb_interface\nDRIVER=ftdi_sio\n")
        _link("/sys/bus/usb/drivers/ftdi_sio", f"{interface}/driver")
        _link("/sys/bus/usb", f"{interface}/subsystem")
        port = os.path.dirname(os.path.dirname(self.tty))
        _write(f"{port}/uevent", "DRIVER=ftdi_sio\n")
        _link("/sys/bus/usb-serial/drivers/ftdi_sio", f"{port}/driver")
        _link("/sys/bus/usb-serial", f"{port}/subsystem")
        _write(f"{self.tty}/uevent", f"MAJOR={USB_SERIAL_MAJOR}\nMINOR={number}\nDEVNAME=ttyUSB{number}\n")
        _link("/sys/class/tty", f"{self.tty}/subsystem")
        _link(port, f"{self.tty}/device")
        _write(f"/run/udev/data/c{USB_SERIAL_MAJOR}:{number}",
               f"I:1000000\nE:ID_VENDOR={self.vendor}\nE:ID_MODEL={self.model.replace(' ', '_')}\n"
               f"E:ID_SERIAL_SHORT={self.serial}\nE:ID_VENDOR_ID={vendor_id}\nE:ID_MODEL_ID={product_id}\n")
        _link(self.tty, f"/sys/class/tty/ttyUSB{number}")
        if mode is not None:
            os.chmod(self.terminal.path, mode)
        if group is not None:
            os.chown(self.terminal.path, 0, group)
        open(self.node, "w").close()
        mount("--bind", self.terminal.path, self.node)
        _link(self.node, self.by_id)

    def pull(self):
        """Pulls it out: its link and node go, its device and data, and
        whatever holds its terminal is hung up on."""
        if self.terminal is None:
            return
        for path in (self.by_id, f"/sys/class/tty/ttyUSB{self.number}",
                     f"/run/udev/data/c{USB_SERIAL_MAJOR}:{self.number}"):
            if os.path.lexists(path):
                os.unlink(path)
        if os.path.ismount(self.node):
            subprocess.run(["umount", "--lazy", self.node], check=True, timeout=30)
        if os.path.lexists(self.node):
            os.unlink(self.node)
        subprocess.run(["rm", "-rf", self.usb], check=True, timeout=30)
        self.terminal.hang_up()
        self.terminal = None
