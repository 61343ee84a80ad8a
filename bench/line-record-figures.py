#!/usr/bin/env python3
"""The rows of comtest-ports record in scripts/bench.sh: its CPU time over
the same seconds on this machine (a pseudo-terminal, read every
millisecond; pyserial's server, whose reports it waits for) and in the
hardware stage's QEMU guest (the 16550 in loopback, with the lines still
and with all four changing every millisecond). Reads what bench.sh left in
its work folder and prints the table."""

import argparse
import os
import re


def host_row(work, name, seconds):
    try:
        with open(os.path.join(work, f"record-{name}")) as figures:
            user, system = (float(v) for v in figures.read().split()[-2:])
    except (OSError, ValueError):
        return "-", "-"
    cpu = (user + system) * 1000
    return f"{cpu:.0f} ms", f"{cpu / (10 * seconds):.2f} %"


def guest_figures(work):
    figures = {}
    try:
        with open(os.path.join(work, "record-guest")) as output:
            for line in output:
                found = re.match(r"FIGURE record-cost\.(.+?) = (\S+) (.*)", line)
                if found:
                    figures[found.group(1)] = (float(found.group(2)), found.group(3))
    except OSError:
        pass
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--work", required=True)
    parser.add_argument("--seconds", type=int, required=True)
    arguments = parser.parse_args()
    guest = guest_figures(arguments.work)
    rows = [
        ("this machine: a pseudo-terminal (read every ms)", "still", *host_row(arguments.work, "pty", arguments.seconds), "-"),
        ("this machine: pyserial's server (its reports; asked every 80 ms)", "still",
         *host_row(arguments.work, "network", arguments.seconds), "-"),
    ]
    for what, lines in (("still", "still"), ("every ms", "all four change every 1 ms")):
        cpu = guest.get(f"{what}: record CPU")
        share = guest.get(f"{what}: record CPU share")
        edges = guest.get(f"{what}: edges told")
        how = "waits on the driver" if what == "still" else "read every ms"
        rows.append((f"QEMU guest: 16550 in loopback ({how})", lines,
                     f"{cpu[0]:.0f} ms" if cpu else "-", f"{share[0]:.2f} %" if share else "-",
                     f"{edges[0]:.0f} {edges[1]}" if edges else "-"))
    print(f"\ncomtest-ports record, CPU (user and system) over {arguments.seconds} s")
    print("| where | lines | CPU | of one core | edges told |")
    print("|---|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    if not guest:
        print("(the guest's rows are missing: see the hardware stage's own output in the work folder)")


if __name__ == "__main__":
    main()
