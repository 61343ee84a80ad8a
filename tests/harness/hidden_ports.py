"""This machine's serial devices hidden from what a test runs: a mount
namespace of its own (as root, or in a user namespace) in which each of
them is /dev/null. A program that lists the ports there, or falls back to
COM1's own device, /dev/ttyS0 (here the console), reaches nothing."""

import glob
import os
import subprocess

HOST_SERIAL_PATTERNS = ["/dev/ttyS*", "/dev/ttyUSB*", "/dev/ttyACM*"]
NAMESPACES = (["unshare", "--mount"], ["unshare", "--user", "--map-root-user", "--mount"])
# Mounts /dev/null over each device named before "--", checks, then runs the rest.
HIDE_SCRIPT = ('while [ "$1" != -- ]; do mount --bind /dev/null "$1" && [ "$(stat -c %t:%T "$1")" = 1:3 ] || exit 97;'
               ' shift; done; shift; exec "$@"')


def host_serial_devices():
    return sorted(path for pattern in HOST_SERIAL_PATTERNS for path in glob.glob(pattern))


def namespace():
    """The first way to a mount namespace of its own that works here."""
    tried = []
    for command in NAMESPACES:
        probe = subprocess.run([*command, "true"], capture_output=True, text=True, timeout=30)
        if probe.returncode == 0:
            return command
        tried.append(f"{' '.join(command)}: {probe.stderr.strip()}")
    raise RuntimeError("no mount namespace of the test's own: " + "; ".join(tried))


def hidden(argv):
    """argv run in a namespace of its own with the serial devices hidden; it
    ends with status 97 when they cannot be."""
    return [*namespace(), "--", "sh", "-c", HIDE_SCRIPT, "sh", *host_serial_devices(), "--", *argv]
