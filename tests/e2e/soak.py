"""Soak: two line testers polling side by side for a while, one over the test
build of the port library whose lines keep changing (so the labels keep
being redrawn), one over the real port library and a pseudo-terminal.
Prints the resident memory and the open descriptors of each at the start
and at the end, and fails when either has grown.

    soak.py [--seconds N]      (default 600)
"""

import argparse
import os
import sys
import tempfile
import time

from harness.desktop import Desktop
from harness.line_tester import LINES, Comtest, FakePort, PseudoTerminal

# Time for caches (fonts, glyphs, the pictures of the labels in every state) to
# fill before the first measurement.
WARM_UP_SECONDS = 5
# What "flat" allows of the resident size: the allocator's own slack, far
# below what a few bytes lost on each of thousands of ticks would add.
RESIDENT_SLACK_KIB = 1024


def measure(tool):
    return tool.resident_kib(), tool.descriptors()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=600)
    seconds = parser.parse_args().seconds

    with Desktop() as desktop, tempfile.TemporaryDirectory() as directory:
        port = FakePort(directory)
        pty = PseudoTerminal()
        tools = {
            "test port library, changing lines": Comtest(desktop, port.env()),
            "real port library, pseudo-terminal": Comtest(desktop, {"PORT_COM1": pty.path}),
        }
        try:
            windows = {name: tool.main_window() for name, tool in tools.items()}
            state, started = 0, time.monotonic()
            first, last_report = None, started
            end = started + WARM_UP_SECONDS + seconds
            while time.monotonic() < end:
                port.set_lines([(state >> bit) & 1 for bit in range(len(LINES))])
                state = (state + 1) % (1 << len(LINES))
                time.sleep(0.25)
                now = time.monotonic()
                if first is None and now - started >= WARM_UP_SECONDS:
                    first = {name: measure(tool) for name, tool in tools.items()}
                    ticks = port.ticks()
                    print(f"soak for {seconds:.0f} s")
                    for name, (resident, descriptors) in first.items():
                        print(f"  start  {name}: resident {resident} KiB, {len(descriptors)} descriptors")
                    last_report = now
                elif first is not None and now - last_report >= 60:
                    for name, tool in tools.items():
                        resident, descriptors = measure(tool)
                        print(f"  {now - started - WARM_UP_SECONDS:5.0f} s {name}: "
                              f"resident {resident} KiB, {len(descriptors)} descriptors")
                    last_report = now
            last = {name: measure(tool) for name, tool in tools.items()}
            ticks = port.ticks() - ticks

            flat = True
            for name, (resident, descriptors) in last.items():
                start_resident, start_descriptors = first[name]
                print(f"  end    {name}: resident {resident} KiB ({resident - start_resident:+d}), "
                      f"{len(descriptors)} descriptors ({len(descriptors) - len(start_descriptors):+d})")
                if resident - start_resident > RESIDENT_SLACK_KIB:
                    print(f"FAIL: {name}: resident memory grew by {resident - start_resident} KiB")
                    flat = False
                if descriptors != start_descriptors:
                    print(f"FAIL: {name}: descriptors changed: {start_descriptors} -> {descriptors}")
                    flat = False
            print(f"  {ticks} ticks polled by the first")

            for name, window in windows.items():
                desktop.close_window(window)
            for name, tool in tools.items():
                status = tool.wait()
                reports = tool.sanitizer_reports()
                if status != 0 or reports:
                    print(f"FAIL: {name}: exit status {status}", *reports, sep="\n  ")
                    flat = False
        finally:
            for tool in tools.values():
                tool.__exit__()
            pty.hang_up()
    print("soak: flat" if flat else "soak: NOT flat")
    return 0 if flat else 1


if __name__ == "__main__":
    sys.exit(main())
