"""This machine's serial devices hidden from what a test runs: a mount
namespace of its own (as root, or in a user namespace) in which each of
them is /dev/null. A program that lists the ports there, or falls back to
COM1's own device, /dev/ttyS0 (here the console), reaches nothing.

Run as a program, for the stages written in shell:

    python3 -m harness.hidden_ports -- COMMAND [ARG...]
        runs COMMAND so; status 97 when the devices cannot be hidden
    python3 -m harness.hidden_ports --script FILE -- COMMAND [ARG...]
        writes FILE, a shell script that runs COMMAND so, with the script's
        own arguments after ARG, and no Python in between
"""

import argparse
import functools
import glob
import os
import shlex
import subprocess
import sys

HOST_SERIAL_PATTERNS = ["/dev/ttyS*", "/dev/ttyUSB*", "/dev/ttyACM*"]
NAMESPACES = (["unshare", "--mount"], ["unshare", "--user", "--map-root-user", "--mount"])
NOT_HIDDEN = 97
# Mounts /dev/null over each device named before "--" and checks that the
# name leads to it now (device 1:3), then runs the rest.
HIDE_SCRIPT = ('while [ "$1" != -- ]; do { mount --bind /dev/null "$1" && [ "$(stat -L -c %t:%T "$1")" = 1:3 ]; } ||'
               f' {{ echo "hidden_ports: $1 is not hidden" >&2; exit {NOT_HIDDEN}; }}; shift; done; shift; exec "$@"')


class HidingError(RuntimeError):
    """The serial devices cannot be hidden here; the message says why."""


def host_serial_devices():
    return sorted(path for pattern in HOST_SERIAL_PATTERNS for path in glob.glob(pattern))


@functools.lru_cache(maxsize=None)
def namespace():
    """The first way to a mount namespace of its own that works here."""
    tried = []
    for command in NAMESPACES:
        probe = subprocess.run([*command, "true"], capture_output=True, text=True, timeout=30)
        if probe.returncode == 0:
            return command
        tried.append(f"{' '.join(command)}: {probe.stderr.strip()}")
    raise HidingError("no mount namespace of the test's own: " + "; ".join(tried))


def hidden(argv):
    """argv run in a namespace of its own with the serial devices hidden; it
    ends with status NOT_HIDDEN when they cannot be."""
    return [*namespace(), "--", "sh", "-c", HIDE_SCRIPT, "sh", *host_serial_devices(), "--", *argv]


def check():
    """Raises HidingError unless what hidden() runs finds every serial
    device of this machine hidden: for a stage that starts many programs,
    once before the first."""
    done = subprocess.run(hidden(["true"]), capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        raise HidingError(f"this machine's serial devices cannot be hidden ({done.returncode}): {done.stderr.strip()}")


def enter(script, inside):
    """Starts script again, with this process's arguments, in a namespace of
    its own with the serial devices hidden, and the variable inside set to
    1 there; returns only there."""
    if os.environ.get(inside) == "1":
        return
    argv = hidden([sys.executable, os.path.abspath(script), *sys.argv[1:]])
    os.execvpe(argv[0], argv, dict(os.environ, **{inside: "1"}))


def write_script(path, argv):
    check()
    with open(path, "w", encoding="utf-8") as script:
        script.write(f'#!/bin/sh\n# Runs {shlex.quote(argv[0])} where this machine\'s serial devices are /dev/null.\n'
                     f'exec {shlex.join(hidden(argv))} "$@"\n')
    os.chmod(path, 0o755)


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 -m harness.hidden_ports",
                                     usage="%(prog)s [--script FILE] -- COMMAND [ARG...]")
    parser.add_argument("--script", metavar="FILE", help="write a script that runs COMMAND so, instead of running it")
    if "--" not in argv or argv.index("--") == len(argv) - 1:
        parser.error("no COMMAND after --")
    split = argv.index("--")
    arguments, command = parser.parse_args(argv[:split]), argv[split + 1:]
    try:
        if arguments.script:
            write_script(arguments.script, command)
            return
        run = hidden(command)
    except HidingError as error:
        print(f"hidden_ports: {error}", file=sys.stderr)
        sys.exit(NOT_HIDDEN)
    os.execvp(run[0], run)


if __name__ == "__main__":
    main(sys.argv[1:])
