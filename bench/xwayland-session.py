"""A Wayland session for the benchmark: the suite's weston (harness.compositor),
headless, with the pixman renderer and its XWayland. Once weston is up it
writes FILE, a shell script that runs a command in weston's session as a
Wayland desktop sets it (weston's socket, XWayland's display, the session's
type, no platform named for Qt, nothing of the session the benchmark runs
in), and says "ready"; where weston cannot start it says "skipped: " and
why, and ends. It keeps weston until it is told to end (SIGTERM, SIGINT).

    PYTHONPATH=tests python3 bench/xwayland-session.py --screen 1280x1024 --script FILE

weston starts its XWayland at the first X client, so the first program in
the session also waits for the X server to start.
"""

import argparse
import os
import shlex
import signal
import sys

from harness.compositor import SESSION_VARIABLES, CompositorError, Weston


def write_script(path, env):
    """FILE: its arguments run with the session's variables as env gives
    them, the others of a session unset."""
    unset = [f"-u {name}" for name in SESSION_VARIABLES if name not in env]
    session = [shlex.quote(f"{name}={env[name]}") for name in SESSION_VARIABLES if name in env]
    with open(path, "w", encoding="utf-8") as script:
        script.write("#!/bin/sh\n# Runs its arguments in weston's session.\n"
                     f'exec env {" ".join(unset + session)} "$@"\n')
    os.chmod(path, 0o755)


def main(argv=None):
    parser = argparse.ArgumentParser(prog="xwayland-session.py", description=__doc__.splitlines()[0])
    parser.add_argument("--screen", default="1280x1024", help="WIDTHxHEIGHT")
    parser.add_argument("--script", required=True, metavar="FILE")
    arguments = parser.parse_args(argv)
    width, height = (int(value) for value in arguments.screen.split("x"))
    for ending in (signal.SIGTERM, signal.SIGINT):
        signal.signal(ending, lambda *_: sys.exit(0))
    try:
        with Weston(xwayland=True, screen=(width, height)) as weston:
            write_script(arguments.script, weston.env())
            print("ready", flush=True)
            while True:
                signal.pause()
    except CompositorError as error:
        # Its first line says what failed; the rest is weston's log.
        print(f"skipped: {str(error).strip().splitlines()[0]}", flush=True)


if __name__ == "__main__":
    main()
