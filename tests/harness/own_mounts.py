"""A test script's own mount namespace, in which this machine's serial
devices are /dev/null (harness.hidden_ports), /etc is an overlay whose
changes go nowhere, the lock directory is empty, and a tmpfs holds what the
tests write: for tests that change what the system says of users, groups,
lock files and devices, without changing this machine."""

import os
import subprocess
import tempfile

from harness import hidden_ports

INSIDE = "COMTEST_OWN_MOUNTS_INSIDE"


def enter(script):
    """Starts script again, with this process's arguments, in a mount
    namespace of its own with the serial devices hidden; returns only
    there."""
    hidden_ports.enter(script, INSIDE)


def mount(*arguments):
    done = subprocess.run(["mount", *arguments], capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        raise RuntimeError(f"mount {' '.join(arguments)}: {done.stderr.strip()}")


def make():
    """The namespace's own /etc and lock directory, and the place for the
    tests' files, which it returns."""
    place = tempfile.mkdtemp(prefix="comtest-mounts-")
    mount("-t", "tmpfs", "-o", "mode=0755", "tmpfs", place)
    overlay_etc(place)
    mount("-t", "tmpfs", "tmpfs", "/run/lock")
    return place


def overlay_etc(place):
    """/etc an overlay whose changes go into place, a tmpfs, and nowhere else."""
    upper, work = os.path.join(place, "etc"), os.path.join(place, "etc-work")
    os.mkdir(upper)
    os.mkdir(work)
    mount("-t", "overlay", "overlay", "-o", f"lowerdir=/etc,upperdir={upper},workdir={work}", "/etc")


def leave(place):
    subprocess.run(["umount", "--lazy", "--recursive", place])
    os.rmdir(place)
