"""The benchmark's figures from what scripts/bench.sh measured: medians,
ratios, counts a tick from callgrind's profiles, and the two tables it
prints.

    python3 -m harness.bench_statistics --work DIR [--quick] --starts N --memories N
        --wait-seconds N --changes N --floor-ticks N --opens N --toggles N --reconnects N
        [--before-rev REV --before-commit SHA]

DIR holds what bench.sh measured, a file a measurement: start-NAME and
rss-NAME a figure a line, hold-NAME what window-stopwatch hold said, cg-NAME
a callgrind profile (cg-start-NAME of a whole start), window-NAME the two
times a tick profile began and ended, name-changes what the listener
heard, latency a change a line ("-" for one not seen), maps-NAME and
floor-schedstat what was read from /proc meanwhile, and for a process once
its window was up proc-maps-NAME (its /proc/PID/maps), fds-NAME (where each
of its file descriptors leads) and inet-NAME (its namespace's
/proc/net/{tcp,tcp6,udp,udp6}); statserial.json and rss-statserial;
xwayland-skipped, why there is no start-up under XWayland. Of a network
port (bench/network-port-figures.py): open-NAME and reconnect-NAME a time
a line ("-" for one that failed), toggle-NAME the port driver's median and
longest, cg-reads-NAME a callgrind profile of the four reads alone, and
waited-NAME two readings of seconds, CPU time (ns) and what ss -tin said of
the connection. A figure whose file is not there is "-" (or "n/a" for a
revision asked for beside this one, which could not measure it); one that
cannot be worked out of what is there, "n/a".
"""

import argparse
import json
import os
import re
import subprocess
import sys
import time

from harness.modem_lines import LINES

NUMBER = re.compile(r"\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?")
# The port library's entry points a tick calls, beside the lines.
ENTRY_POINTS = ["OPENCOM", "DTR", "RTS"] + LINES
TICK_HANDLER = "TForm1::Timer1Timer("
PROFILED = ["idle", "toggle", "pty", "gone", "a11y-idle", "a11y-toggle", "a11y-quiet", "network"]
# The network port's figures: a pseudo-terminal, pyserial's server, ser2net;
# another revision's library on a pseudo-terminal and on pyserial's server.
NETWORK = ["pty", "pyserial", "ser2net", "before-pty", "before-pyserial"]


def number(text):
    """The figure a text gives, or None for "-", "n/a" and the like."""
    match = NUMBER.fullmatch(text or "")
    return float(match.group(0)) if match else None


def plain(value):
    """A worked-out figure as the tables show it: whole numbers whole, others
    to six significant digits."""
    return str(int(value)) if value == int(value) and abs(value) < 2 ** 31 else f"{value:.6g}"


def median(figures):
    """The median of figures as they were written; the mean of the two in
    the middle, for an even count. Lines that are no figure do not count."""
    ordered = sorted((figure for figure in figures if number(figure) is not None), key=float)
    if not ordered:
        return "n/a"
    middle = len(ordered) // 2
    if len(ordered) % 2:
        return ordered[middle]
    return plain((float(ordered[middle - 1]) + float(ordered[middle])) / 2)


def ratio(a, b, digits=2):
    """a / b to digits decimals; "-" when either was not measured, "n/a"
    when it cannot be worked out."""
    if a == "-" or b == "-":
        return "-"
    a, b = number(a), number(b)
    if a is None or b is None or b <= 0:
        return "n/a"
    return f"{a / b:.{digits}f}"


def per(a, b):
    """a / b whole, as a count a tick."""
    return ratio(a, b, 0)


class Measured:
    """What bench.sh left in its work directory."""

    def __init__(self, work):
        self.work = work

    def path(self, name):
        return os.path.join(self.work, name)

    def lines(self, name):
        """The lines of a file, None when it is not there."""
        try:
            with open(self.path(name), encoding="utf-8", errors="replace") as file:
                return [line.strip() for line in file if line.strip()]
        except FileNotFoundError:
            return None

    def median(self, name):
        figures = self.lines(name)
        return "-" if figures is None else median(figures)

    def last(self, name):
        figures = self.lines(name)
        return "-" if figures is None else (figures[-1] if figures else "")

    def cpu(self, name):
        """The CPU a minute that window-stopwatch hold measured."""
        said = self.lines(f"hold-{name}")
        if said is None:
            return "-"
        found = [re.search(r"cpu_ms_per_minute=([0-9.]*)", line) for line in said]
        return next((match.group(1) for match in found if match), "")

    def summary(self, name):
        return summary(self.path(name)) if os.path.exists(self.path(name)) else "-"

    def profile(self, name):
        """The tick profile name, None when it is not there."""
        return Profile(self.path(f"cg-{name}")) if os.path.exists(self.path(f"cg-{name}")) else None


def summary(path):
    """The instructions of a whole callgrind profile."""
    with open(path, encoding="utf-8", errors="replace") as profile:
        return next((line.split(":", 1)[1].strip() for line in profile if line.startswith("summary:")), "")


class Profile:
    """One callgrind profile of a run's ticks."""

    def __init__(self, path):
        self.path = path
        self.calls = self._calls()
        self._inclusive = None

    def _calls(self):
        """How often each function was called. Names are compressed as
        "(id) name" on first use and "(id)" after."""
        names, calls, callee = {}, {}, None

        def name(field):
            compressed = re.match(r"\((\d+)\)(?: (.*))?$", field)
            if not compressed:
                return field
            if compressed.group(2) is not None:
                names[compressed.group(1)] = compressed.group(2)
            return names.get(compressed.group(1), "")

        with open(self.path, encoding="utf-8", errors="replace") as profile:
            for line in profile:
                line = line.rstrip("\n")
                if line.startswith("fn="):
                    name(line[3:])
                elif line.startswith("cfn="):
                    callee = name(line[4:])
                elif line.startswith("calls="):
                    calls[callee] = calls.get(callee, 0) + int(line[6:].split()[0])
        return calls

    def calls_of(self, function):
        return self.calls.get(function, 0)

    def calls_like(self, prefix):
        return sum(count for function, count in self.calls.items() if function and function.startswith(prefix))

    def total(self):
        return summary(self.path)

    def inclusive(self, function):
        """The instructions of function with all it called, as
        callgrind_annotate gives them; 0 for one it does not list."""
        if self._inclusive is None:
            done = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", self.path],
                                  capture_output=True, text=True, timeout=600)
            self._inclusive = done.stdout.splitlines()
        for line in self._inclusive:
            if ":" + function in line:
                return int(line.split()[0].replace(",", ""))
        return 0


def tick_figures(profile):
    """Per tick of a profile of the line tester: instructions of the whole
    process, of the handler, of the port library; library calls; repaints."""
    ticks = profile.calls_like(TICK_HANDLER)
    library = sum(profile.inclusive(entry + " ") for entry in ENTRY_POINTS)
    calls = sum(profile.calls_of(entry) for entry in ENTRY_POINTS)
    return {"ticks": str(ticks), "ir": per(profile.total(), str(ticks)),
            "handler": per(str(profile.inclusive(TICK_HANDLER)), str(ticks)), "library": per(str(library), str(ticks)),
            "libcalls": ratio(str(calls), str(ticks)),
            "repaints": ratio(str(profile.calls_like("TLabel::paintEvent(")), str(ticks))}


def heard(measured, name):
    """Names the listener heard change while profile name was counted."""
    window = measured.lines(f"window-{name}") or []
    if len(window) < 2:
        return "n/a"
    begun, ended = float(window[0]), float(window[-1])
    times = [number(change.split()[0]) for change in measured.lines("name-changes") or []]
    return str(sum(1 for at in times if at is not None and begun <= at <= ended))


def change_cost(a, b, changes):
    """What each of changes costs, from instructions a tick with them (a)
    and without (b)."""
    a, b = number(a), number(b)
    return "n/a" if a is None or b is None else f"{(a - b) / changes:.0f}"


def median_worst(figures):
    """"median / worst" of figures as they were written ("-" for one that
    failed, and counted so); "-" when not measured."""
    if figures is None:
        return "-"
    seen = [figure for figure in figures if number(figure) is not None]
    if not seen:
        return "n/a"
    failed = len(figures) - len(seen)
    return f"{median(seen)} / {max(seen, key=float)}" + (f", {failed} failed" if failed else "")


def toggle(said):
    """"median / longest" from what the port driver said of its changes;
    "-" when not measured."""
    if not said:
        return "-" if said is None else "n/a"
    return " / ".join("none within 10 s" if word == "-1" else word for word in said[0].split())


def reading(line):
    """A reading of a driver waiting: seconds, CPU time in ns, and the bytes
    its connection had sent and received by then (None without one)."""
    fields = line.split(maxsplit=2)
    said = fields[2] if len(fields) > 2 else ""

    def count(name):
        found = re.search(rf"\b{name}:(\d+)", said)
        return int(found.group(1)) if found else (0 if said else None)
    return float(fields[0]), int(fields[1]), count("bytes_sent"), count("bytes_received")


def waited(lines):
    """CPU (ms a minute) and bytes a minute sent / received, from the two
    readings of a driver waiting; "-" for what was not measured."""
    if lines is None:
        return "-", "-"
    if len(lines) != 2:
        return "n/a", "n/a"
    (t0, cpu0, sent0, received0), (t1, cpu1, sent1, received1) = (reading(line) for line in lines)
    if t1 <= t0:
        return "n/a", "n/a"
    minute = 60 / (t1 - t0)
    cpu = f"{(cpu1 - cpu0) / 1e6 * minute:.2f}"
    if sent0 is None or sent1 is None:
        return cpu, "-"
    return cpu, f"{(sent1 - sent0) * minute:.0f} / {(received1 - received0) * minute:.0f}"


def libraries(maps):
    """The shared libraries (and plugins) among a process's mappings."""
    if maps is None:
        return "-"
    paths = {line.split(None, 5)[5].removesuffix(" (deleted)") for line in maps if len(line.split(None, 5)) == 6}
    return str(sum(1 for path in paths if re.search(r"\.so(\.\d+)*$", path)))


def sockets(fds, inet):
    """"all / TCP or UDP": a process's sockets, and of them those its
    network namespace lists as TCP or UDP."""
    if fds is None:
        return "-"
    inodes = [found.group(1) for found in (re.fullmatch(r"socket:\[(\d+)\]", fd) for fd in fds) if found]
    # /proc/net/tcp and the others: the inode is the tenth column.
    network = {fields[9] for fields in (line.split() for line in inet or []) if len(fields) > 9}
    return f"{len(inodes)} / {sum(1 for inode in inodes if inode in network)}"


def machine():
    """This machine as the table's header names it."""
    with open("/proc/cpuinfo", encoding="utf-8") as cpuinfo:
        model = next((line.split(":", 1)[1].strip() for line in cpuinfo if re.match(r"model name\s*:", line)), "")
    with open("/proc/meminfo", encoding="utf-8") as meminfo:
        kib = next(int(line.split()[1]) for line in meminfo if line.startswith("MemTotal"))
    qt = re.search(r"^Version: *(.*)$", subprocess.run(["dpkg", "-s", "libqt6core6"], capture_output=True,
                                                        text=True, timeout=60).stdout, re.M)
    return (f"{len(os.sched_getaffinity(0))} cores, {model}, {kib / 1048576:.0f} GiB, Linux {os.uname().release}, "
            f"Qt {qt.group(1) if qt else '?'}, Xvfb + openbox")


def row(*cells):
    return "| " + " | ".join(cells) + " |"


def compared(figure, a, b, goal="-", shown=None):
    """The row of a figure a beside the one it is measured against, b
    (shown so), and their ratio."""
    return row(figure, a, b if shown is None else shown, ratio(a, b), goal)


def tables(m, settings):
    """Both tables, as bench.sh prints them."""
    n, floor_ticks = str(len(LINES)), str(settings.floor_ticks)
    starts, memories, wait_s, changes = settings.starts, settings.memories, settings.wait_seconds, settings.changes
    start = {name: m.median(f"start-{name}")
             for name in ("bare", "comtest", "label", "pty", "comtest-pty", "map", "before", "gtkterm", "xwayland",
                          "comtest-pty-xwayland", "before-xwayland")}
    xwayland_skipped = m.lines("xwayland-skipped")

    def before(figure):
        """A figure of the revision asked for beside this one: "n/a" where
        it could not be measured."""
        return "n/a" if settings.before_rev and figure == "-" else figure
    if not xwayland_skipped:
        start["before-xwayland"] = before(start["before-xwayland"])
    start_ir = {name: m.summary(f"cg-start-{name}") for name in ("bare", "comtest", "label", "comtest-pty", "before")}
    rss = {name: m.median(f"rss-{name}") for name in ("bare", "comtest", "comtest-pty", "label", "before", "gtkterm")}
    cpu = {name: m.cpu(name) for name in ("bare", "comtest", "toggle", "pty", "a11y-toggle", "label-poll", "label",
                                          "before", "gtkterm")}
    maps = {name: m.last(f"maps-{name}") for name in ("pty", "before", "label", "label-poll", "gtkterm")}
    # The floor's CPU time in ns, at the start and the end of the minute.
    schedstat = (m.lines("floor-schedstat") or [""])[0].split()
    cpu_floor = f"{(float(schedstat[1]) - float(schedstat[0])) / 1e6 * 60 / wait_s:.2f}" if schedstat else "-"

    profiles = {name: m.profile(name) for name in PROFILED + ["before", "before-network", "label-poll", "floor"]}
    ticks = {name: tick_figures(profile) for name, profile in profiles.items()
             if profile and name in PROFILED + ["before", "before-network"]}
    tick = lambda name, figure: ticks.get(name, {}).get(figure, "-")  # noqa: E731
    ir = {name: tick(name, "ir") for name in PROFILED + ["before", "before-network"]}
    label_poll, floor = profiles["label-poll"], profiles["floor"]
    ir_label_poll = per(label_poll.total(), str(label_poll.calls_like("readModemStatus("))) if label_poll else "-"
    floor_ir = per(floor.total(), floor_ticks) if floor else "-"

    latency = m.lines("latency")
    seen = [change for change in latency or [] if number(change) is not None]
    if latency is None:
        latency_median = latency_worst = latency_missed = "-"
    else:
        latency_median, latency_worst = median(seen), max(seen, key=float) if seen else "n/a"
        latency_missed = str(sum(1 for change in latency if change.startswith("-")))
    statserial_start = statserial_rss = "n/a"
    if os.path.exists(m.path("statserial.json")):
        with open(m.path("statserial.json"), encoding="utf-8") as runs:
            statserial_start = f"{json.load(runs)['results'][0]['median'] * 1000:.3f}"
    if m.lines("rss-statserial") is not None:
        statserial_rss = m.last("rss-statserial")
    libs = {name: libraries(m.lines(f"proc-maps-{name}")) for name in ("pty", "before", "label", "gtkterm")}
    socks = {name: sockets(m.lines(f"fds-{name}"), m.lines(f"inet-{name}"))
             for name in ("pty", "before", "label", "gtkterm", "network", "before-network")}

    # A port on another machine: the cells of a row of its table, "-" in
    # the columns it does not apply to.
    def network(figure, applies=NETWORK, goal="-"):
        return [("-" if name not in applies else before(figure(name)) if name.startswith("before-") else figure(name))
                for name in NETWORK] + [goal]
    servers = ["pyserial", "ser2net", "before-pyserial"]
    polled = ["pyserial", "before-pyserial"]  # whose lines follow the outputs
    opened = {name: median_worst(m.lines(f"open-{name}")) for name in NETWORK}
    reconnected = {name: median_worst(m.lines(f"reconnect-{name}")) for name in NETWORK}
    toggled = {name: toggle(m.lines(f"toggle-{name}")) for name in NETWORK}
    waiting = {name: waited(m.lines(f"waited-{name}")) for name in NETWORK}
    reads = {}
    for name in NETWORK:
        profile = m.profile(f"reads-{name}")
        reads[name] = per(profile.total(), str(profile.calls_of(LINES[0]))) if profile else "-"
    # The whole line tester's tick profiles: COM1 on a pty by PORT_COM1, on
    # pyserial's server by a user's map.
    whole = {"pty": "pty", "pyserial": "network", "before-pty": "before", "before-pyserial": "before-network"}

    rows = [
        compared(f"start-up to window mapped, median of {starts} (ms)", start["comtest"], start["bare"],
                 "ratio <= 1.10"),
        compared("start-up, against the label floor (ms)", start["comtest"], start["label"]),
        compared(f"start-up under weston's XWayland, headless, median of {starts} (ms)", start["xwayland"],
                 start["comtest"], shown=f"{start['comtest']} (X11)"),
        compared("start-up, real port library on a pty, COM1 from PORT_COM1 (ms)", start["pty"], start["bare"]),
        compared("start-up, real port library on a pty, COM1 from the user's port map (ms)", start["map"],
                 start["pty"], shown=f"{start['pty']} (PORT_COM1)"),
        row("start-up, instructions of a run to the window and out", start_ir["comtest"],
            f"{start_ir['bare']} ({start_ir['label']} label floor)",
            f"{ratio(start_ir['comtest'], start_ir['bare'])} ({ratio(start_ir['comtest'], start_ir['label'])})", "-"),
        compared(f"peak resident memory, median of {memories} (KiB)", rss["comtest"], rss["bare"], "ratio <= 1.10"),
        compared("peak resident memory, against the label floor (KiB)", rss["comtest"], rss["label"]),
        compared("peak resident memory, real port library on a pty (KiB)", rss["comtest-pty"], rss["bare"],
                 "ratio <= 1.10"),
        row(f"CPU waiting, lines unchanged (ms a minute, {wait_s} s measured)", cpu["comtest"],
            f"{cpu['bare']} (bare window), {cpu_floor} ({n} ioctls every 100 ms)", "-", "< 60"),
        row("CPU waiting, real port library on a pty (ms a minute)", cpu["pty"], cpu_floor, "-", "< 60"),
        row("CPU, all lines changing every tick (ms a minute)", cpu["toggle"], cpu_floor, "-", "< 600"),
        compared("CPU, all lines changing, assistive technology listening (ms a minute)", cpu["a11y-toggle"],
                 cpu["toggle"], shown=f"{cpu['toggle']} (none)"),
        compared("instructions a tick, whole process, lines unchanged", ir["idle"], floor_ir,
                 shown=f"{floor_ir} ({n} ioctls)"),
        compared("- of which Timer1Timer, port library included", tick("idle", "handler"), floor_ir),
        row("- of which the test port library", tick("idle", "library"), "-", "-", "-"),
        compared("instructions a tick, real port library on a pty", ir["pty"], floor_ir),
        compared("- of which Timer1Timer, port library included", tick("pty", "handler"), floor_ir),
        row("- of which the port library", tick("pty", "library"), "-", "-", "-"),
        compared("instructions a tick, real port library, device gone", ir["gone"], floor_ir),
        row("- of which the port library", tick("gone", "library"), "-", "-", "-"),
        compared("instructions a tick, all lines changing", ir["toggle"], floor_ir),
        compared("instructions a tick, assistive technology listening, lines unchanged", ir["a11y-idle"], ir["idle"],
                 shown=f"{ir['idle']} (none)"),
        compared("instructions a tick, assistive technology listening, all lines changing", ir["a11y-toggle"],
                 ir["toggle"], shown=f"{ir['toggle']} (none)"),
        row("- an announced change: a label's name told and read back, over one not told",
            change_cost(ir["a11y-toggle"], ir["toggle"], len(LINES)), "-", "-", "-"),
        compared("instructions a tick, assistive technology on but no listener, all lines changing", ir["a11y-quiet"],
                 ir["toggle"], shown=f"{ir['toggle']} (none)"),
        row("- a change with nobody listening, over one with no assistive technology",
            change_cost(ir["a11y-quiet"], ir["toggle"], len(LINES)), "-", "-", "-"),
        row("name changes heard a tick (unchanged / changing)",
            f"{ratio(heard(m, 'a11y-idle'), tick('a11y-idle', 'ticks'))} / "
            f"{ratio(heard(m, 'a11y-toggle'), tick('a11y-toggle', 'ticks'))}", "-", "-", f"0 / {n}"),
        row("library calls a tick (unchanged / pty / changing / gone)",
            " / ".join(tick(name, "libcalls") for name in ("idle", "pty", "toggle", "gone")), n, "-", n),
        row("label repaints a tick (unchanged / pty / changing)",
            " / ".join(tick(name, "repaints") for name in ("idle", "pty", "toggle")), "-", "-", f"0 / 0 / {n}"),
        row("ticks profiled (unchanged / pty / changing / gone; listening: unchanged / changing; no listener)",
            " / ".join(tick(name, "ticks") for name in ("idle", "pty", "toggle", "gone")) + "; "
            + " / ".join(tick(name, "ticks") for name in ("a11y-idle", "a11y-toggle")) + "; "
            + tick("a11y-quiet", "ticks"), floor_ticks, "-", "-"),
        row(f"latency, line change to label on screen, median of {changes} (ms)", latency_median, "-", "-", "-"),
        row(f"latency, worst of {changes} (ms)", latency_worst, "-", "-", "<= 116.7 (100 ms + a 60 Hz frame)"),
        row("latency, changes not seen within 1 s", latency_missed, "-", "-", "0"),
        row("statserial -n on the pty, start to exit, median (ms)", "-", statserial_start, "-", "-"),
        row("statserial -n on the pty, peak resident memory (KiB)", "-", statserial_rss, "-", "-"),
    ]
    against = [
        row(f"start-up to window mapped, median of {starts} (ms)", start["comtest-pty"],
            ratio(start["comtest-pty"], start["label"]), start["before"], ratio(start["before"], start["label"]),
            start["label"], start["gtkterm"], "ratio <= 1.05"),
        row(f"start-up under weston's XWayland, median of {starts} (ms; ratio to the same on X11)",
            start["comtest-pty-xwayland"], ratio(start["comtest-pty-xwayland"], start["comtest-pty"]),
            start["before-xwayland"], ratio(start["before-xwayland"], start["before"]), "-", "-", "-"),
        row("start-up, instructions of a run to the window and out", start_ir["comtest-pty"],
            ratio(start_ir["comtest-pty"], start_ir["label"]), start_ir["before"],
            ratio(start_ir["before"], start_ir["label"]), start_ir["label"], "-", "-"),
        row(f"peak resident memory, median of {memories} (KiB)", rss["comtest-pty"],
            ratio(rss["comtest-pty"], rss["label"]), rss["before"], ratio(rss["before"], rss["label"]),
            rss["label"], rss["gtkterm"], "ratio <= 1.03"),
        row("mappings once the window is up", maps["pty"], "-", maps["before"], "-", maps["label"], maps["gtkterm"],
            "-"),
        row("shared libraries mapped once the window is up", libs["pty"], "-", libs["before"], "-", libs["label"],
            libs["gtkterm"], "-"),
        row("sockets once the window is up (all / TCP or UDP)", socks["pty"], "-", socks["before"], "-",
            socks["label"], socks["gtkterm"], "-"),
        row(f"CPU waiting, {wait_s} s side by side (ms a minute)", cpu["pty"], ratio(cpu["pty"], cpu["label-poll"]),
            cpu["before"], ratio(cpu["before"], cpu["label-poll"]),
            f"{cpu['label-poll']} ({cpu['label']} without reading)", cpu["gtkterm"], "ratio <= 1.10"),
        row("instructions a tick, whole process", ir["pty"], ratio(ir["pty"], ir_label_poll), ir["before"],
            ratio(ir["before"], ir_label_poll), ir_label_poll, "-", "-"),
        row(f"the plain C loop: {n} ioctls every 100 ms, CPU (ms a minute) / instructions a tick", "-", "-", "-",
            "-", f"{cpu_floor} / {floor_ir}", "-", "-"),
    ]
    remote = [
        row(f"OPENCOM, median / worst of {settings.opens}, a new process each (ms)", *network(opened.get)),
        row(f"change to read: RTS turned over between two ticks until CTS reads it, median / worst of "
            f"{settings.toggles} (ms)", *network(toggled.get, polled)),
        row(f"reconnect: the server started again to the lines read back, median / worst of {settings.reconnects} "
            "(ms)", *network(reconnected.get, polled)),
        row(f"CPU of the driver waiting, {wait_s} s side by side (ms a minute)",
            *network(lambda name: waiting[name][0])),
        row("bytes a minute, sent / received", *network(lambda name: waiting[name][1], servers)),
        row("instructions of the four reads a tick", *network(reads.get)),
        row("instructions a tick, whole process (COM1 by PORT_COM1 on the pty, by a user's map on the server)",
            *network(lambda name: ir[whole[name]], whole)),
        row("- of which the port library", *network(lambda name: tick(whole[name], "library"), whole)),
        row("library calls a tick, of ticks profiled",
            *network(lambda name: f"{tick(whole[name], 'libcalls')} of {tick(whole[name], 'ticks')}"
                     if whole[name] in ticks else "-", whole, n)),
        row("sockets of the whole process once the window is up (all / TCP or UDP)",
            *network(lambda name: socks[whole[name]], whole)),
    ]
    # The COM ports window beside the line tester on its pseudo-terminal.
    window = {"start": m.median("start-ports-window"), "rss": m.median("rss-ports-window"),
              "cpu": m.cpu("ports-window"), "maps": m.last("maps-ports-window")}
    windows = [
        row(f"start-up to window mapped, median of {starts} (ms)", window["start"], start["comtest-pty"],
            ratio(window["start"], start["comtest-pty"]), "-"),
        row(f"peak resident memory, median of {memories} (KiB)", window["rss"], rss["comtest-pty"],
            ratio(window["rss"], rss["comtest-pty"]), "-"),
        row(f"CPU waiting, nothing changing, {wait_s} s side by side (ms a minute)", window["cpu"], cpu["pty"],
            ratio(window["cpu"], cpu["pty"]), "about the line tester's"),
        row("mappings once the window is up", window["maps"], maps["pty"], ratio(window["maps"], maps["pty"]), "-"),
    ]
    before = f"{settings.before_rev}, {settings.before_commit}" if settings.before_rev else "not asked for (--before REV)"
    return "\n".join([
        "",
        f"comtest benchmarks, {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, "
        f"{'quick run' if settings.quick else 'full run'}",
        f"machine: {machine()}",
        "floor: bench/bare-window, one empty Qt window of the same size; label floor: the same with one label in the "
        "same font",
        "comtest runs on the test port library, lines unchanged, unless said otherwise",
        "",
        row("figure", "comtest", "floor", "ratio", "goal"),
        "|---|---|---|---|---|",
        *rows,
        *([f"start-up under weston's XWayland: {xwayland_skipped[0]}"] if xwayland_skipped else []),
        "",
        "Against the floors: COM1 a pseudo-terminal of its own for each program, the real port library; the label floor",
        "bench/label-window, which reads the lines of its own pseudo-terminal every 100 ms from a QTimer for the figures",
        f"of waiting; GTKTerm on a pseudo-terminal of its own; before: {before}",
        "",
        row("figure", "comtest", "ratio", "before", "ratio", "label floor", "GTKTerm", "goal"),
        "|---|---|---|---|---|---|---|---|",
        *against,
        "",
        "A port on another machine (RFC 2217): the real port library through tests/network/port-driver, reading the "
        "lines",
        "every 100 ms as the ticks do, with COM1 on a pseudo-terminal, on pyserial's server (loop://) or on ser2net in "
        "front",
        "of a pseudo-terminal, both on 127.0.0.1; whole process: the line tester's tick profile; before: the library "
        "of the",
        "revision above (n/a: what it cannot do)",
        "",
        row("figure", "pty", "pyserial", "ser2net", "before, pty", "before, pyserial", "goal"),
        "|---|---|---|---|---|---|---|",
        *remote,
        "",
        "The COM ports window (comtest-ports-window) on the benchmark's desktop, where the machine's serial devices are",
        "/dev/null, beside the line tester on a pseudo-terminal (the real port library)",
        "",
        row("figure", "COM ports window", "line tester", "ratio", "goal"),
        "|---|---|---|---|---|",
        *windows,
    ])


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 -m harness.bench_statistics", description=__doc__.splitlines()[0])
    parser.add_argument("--work", required=True)
    parser.add_argument("--quick", action="store_true")
    for name in ("starts", "memories", "wait-seconds", "changes", "floor-ticks", "opens", "toggles", "reconnects"):
        parser.add_argument(f"--{name}", type=int, required=True)
    parser.add_argument("--before-rev", default="")
    parser.add_argument("--before-commit", default="")
    settings = parser.parse_args(argv)
    print(tables(Measured(settings.work), settings))


if __name__ == "__main__":
    main(sys.argv[1:])
