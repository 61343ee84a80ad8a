#!/usr/bin/env bash
# Builds an optimised line tester and measures it against the toolkit's
# floor, an empty Qt window of the same size built in the same tree, on a
# private X server, and also: starting under weston's XWayland, and with COM1
# a port on another machine (RFC 2217) on servers of its own on 127.0.0.1.
# Prints tables of figures and goals; never fails on a goal.
#
#   scripts/bench.sh                 the full run (about fifteen minutes)
#   scripts/bench.sh --quick         fewer runs and 10 s instead of a minute
#   scripts/bench.sh --before REV    also the line tester of git revision
#                                    REV (such as main), built apart and
#                                    measured beside this one in the same run
#
# BENCH_BUILD_DIR (default build-bench/) is its build, BENCH_BEFORE_DIR
# (default build-bench-before/) that of REV, BENCH_DISPLAY (default the
# first free of :90..:99) the X display of the suite's desktop helper. COM1
# is always the test port library, a pseudo-terminal or a server on
# 127.0.0.1, never a real port; so is GTKTerm's port, and GTKTerm and
# whatever would fall back to COM1's own device run where the machine's
# serial devices are /dev/null.
set -euo pipefail
trap 'echo "bench.sh: stopped at line $LINENO" >&2' ERR
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-bench}

quick=0 before_rev="" before_library=""
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --before) before_rev=${2:?--before needs a revision}; shift ;;
    *) echo "usage: bench.sh [--quick] [--before REV]" >&2; exit 2 ;;
  esac
  shift
done
if [ $quick = 1 ]; then
  starts=10 memories=3 wait_s=10 tick_s=5 changes=30 toggles=10 reconnects=3
else
  starts=20 memories=5 wait_s=60 tick_s=20 changes=120 toggles=20 reconnects=5
fi
opens=10

"$here/setup.sh" build bench
BUILD_DIR=$build "$here/build.sh" -DCMAKE_BUILD_TYPE=Release -DCOMTEST_BUILD_TESTS=ON -DCOMTEST_BUILD_BENCH=ON >/dev/null

# The revision to compare with: its tree as committed, built as this one is
# but without tests, and measured on the real port library of its own.
before=""
if [ -n "$before_rev" ]; then
  before_dir=${BENCH_BEFORE_DIR:-$root/build-bench-before}
  before_commit=$(git -C "$root" rev-parse --verify "$before_rev^{commit}")
  rm -rf "$before_dir/src"
  mkdir -p "$before_dir/src"
  git -C "$root" archive "$before_commit" | tar -x -C "$before_dir/src"
  BUILD_DIR=$before_dir/build "$before_dir/src/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release \
    -DCOMTEST_BUILD_TESTS=OFF >/dev/null
  before=$before_dir/build/app/comtest
  # Its port library, which the network figures drive as they drive this one.
  before_library=$(find "$before_dir/build" -name libport.so | head -1)
  before_library=${before_library%/*}
fi

comtest=$build/app/comtest
ports_window=$build/platform/ports-window/comtest-ports-window
bare=$build/bench/bare-window
label=$build/bench/label-window
stopwatch=$build/bench/window-stopwatch
ctl=$build/tests/fakeport/fakeport-ctl
fakelib=$build/tests/fakeport/lib
driver=$build/tests/network/port-driver

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# --- a private X server with a window manager, as on a desktop ------------
# The suite's own desktop (tests/harness/desktop.py): Xvfb claims the first
# free display itself (-displayfd) and keeps it (-noreset), and the display
# is said once openbox manages the screen.
displays=${BENCH_DISPLAY:+${BENCH_DISPLAY#:}}
exec {desktop_out}< <(PYTHONPATH=$root/tests exec /usr/bin/python3 -m harness.desktop \
  --displays "${displays:-90-99}" --screen 1280x1024 2>"$work/desktop.log")
pids+=($!)
read -r display <&"$desktop_out" || { cat "$work/desktop.log" >&2; exit 1; }
export DISPLAY=$display
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

# --- a Wayland session beside it: weston, headless, with its XWayland ------
# As a Wayland desktop runs X programs; in-weston runs a command in its
# session. Where weston cannot start, its rows say why and are skipped.
exec {weston_out}< <(PYTHONPATH=$root/tests exec /usr/bin/python3 "$root/bench/xwayland-session.py" \
  --screen 1280x1024 --script "$work/in-weston" 2>"$work/weston.log")
weston_pid=$!
pids+=($weston_pid)

# The line tester on the test port library, lines as scripted in STATE.
on_fake() { # STATE COMMAND...
  local state=$1
  shift
  PORT_COM1=/nonexistent/no-port FAKEPORT_STATE=$state LD_LIBRARY_PATH=$fakelib "$@"
}
idle_state=$work/port-idle
toggle_state=$work/port-toggle
"$ctl" "$idle_state" reset
"$ctl" "$toggle_state" TOGGLE=1
# Each program that toggles has a state of its own: two reading the same one
# would flip each other's lines back.
a11y_toggle_state=$work/port-a11y-toggle
"$ctl" "$a11y_toggle_state" TOGGLE=1

# Pseudo-terminals for the real port library: their modem lines cannot be
# read, so every read fails and shows 0, but each one is made. Each program
# that runs beside another has one of its own, since a port opens for one
# program at a time.
new_pty() { # NAME: starts a pseudo-terminal, sets pty_pid; then pty_of NAME
  PYTHONPATH=$root/tests /usr/bin/python3 -m harness.pseudo_terminal >"$work/pty-$1" &
  pty_pid=$!
  pids+=($pty_pid)
  for _ in $(seq 300); do [ -s "$work/pty-$1" ] && break; sleep 0.1; done
}
pty_of() { cat "$work/pty-$1"; }
for name in comtest before poll gtkterm record; do new_pty $name; done
pty=$(pty_of comtest)

# A device that goes away: the real port library on a second
# pseudo-terminal named by a link, as an adapter is by its by-id link;
# hung up and the link taken away once the window is up (gone_now).
new_pty gone
gone_pid=$pty_pid
gone_link=$work/usb-adapter
ln -s "$(pty_of gone)" "$gone_link"
gone_now() {
  kill "$gone_pid" 2>/dev/null || true
  rm -f "$gone_link"
  sleep 1 # the next tick finds it gone
}

# The real port library on the pseudo-terminal at start-up, COM1 named by
# PORT_COM1 and by the user's port map, as comtest-ports writes it. Both
# run where this machine's serial devices are /dev/null: without PORT_COM1,
# a library that missed the map would open COM1's own /dev/ttyS0. The
# harness writes the script that runs a program so, with nothing between
# them but unshare and the shell that hides the devices.
hidden() { PYTHONPATH=$root/tests /usr/bin/python3 -m harness.hidden_ports --script "$@"; }
hidden "$work/comtest-hidden" -- "$comtest"
# Any command so: its arguments run where the serial devices are /dev/null.
hidden "$work/hidden" -- env
mkdir -p "$work/config/comtest"
echo "COM1=$pty" >"$work/config/comtest/ports.conf"
# The COM ports window runs with that map too, through "$work/hidden" (below)
# where the machine's serial devices are /dev/null: its listing may open each UART.

# The line tester of REV on its own pseudo-terminal, the label floor polling
# one, and GTKTerm, the peer a user would pick instead, on a third.
on_before() { PORT_COM1=$(pty_of before) "$@"; }
label_poll=("$label" "$(pty_of poll)")
# GTKTerm with its settings in a home of its own and where the machine's
# serial devices are /dev/null, in case it looks at one of them: it does
# not start at all if they cannot be hidden.
GTKTERM_HOME=$work/gtkterm-home
GTKTERM_PORT=$(pty_of gtkterm)
mkdir -p "$GTKTERM_HOME"
gtkterm=$work/gtkterm
# Its settings as it writes them on its first start (which it says in a
# dialog that would hold it), for the pseudo-terminal.
sed "s|@PORT@|$GTKTERM_PORT|" >"$GTKTERM_HOME/.gtktermrc" <<'EOF'
[default]
port	= @PORT@
speed	= 9600
bits	= 8
stopbits	= 1
parity	= none
flow	= none
wait_delay	= 0
wait_char	= -1
rs485_rts_time_before_tx	= 30
rs485_rts_time_after_tx	= 30
echo	= False
crlfauto	= False
timestamp	= False
font	= "Monospace 12"
term_block_cursor	= True
term_rows	= 80
term_columns	= 25
term_scrollback	= 10000
term_visual_bell	= True
term_foreground_red	= 0.660000
term_foreground_blue	= 0.660000
term_foreground_green	= 0.660000
term_foreground_alpha	= 1.000000
term_background_red	= 0.000000
term_background_blue	= 0.000000
term_background_green	= 0.000000
term_background_alpha	= 1.000000
EOF
have_gtkterm=0
if command -v gtkterm >/dev/null && hidden "$gtkterm" -- env HOME="$GTKTERM_HOME" XDG_CONFIG_HOME="$GTKTERM_HOME" \
  NO_AT_BRIDGE=1 gtkterm --port "$GTKTERM_PORT" --speed 9600; then
  have_gtkterm=1
fi

echo "Measuring on $(nproc) cores of $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1), display $display..." >&2

# Under weston's XWayland, bounded: a program that shows no X window there
# (one that starts on Wayland itself) is ended with what it started. The
# first start also starts XWayland, and is not counted.
read -r weston_said <&"$weston_out" || weston_said="skipped: weston's session ended: $(tail -1 "$work/weston.log")"
in_weston() { timeout -s KILL 20 "$work/in-weston" "$@"; }
xwayland=0 before_xwayland=0
if [ "$weston_said" != ready ]; then
  echo "$weston_said" >"$work/xwayland-skipped"
elif ! on_fake "$idle_state" in_weston "$stopwatch" start "$comtest" >/dev/null 2>&1; then
  echo "skipped: the line tester showed no window under weston's XWayland within 20 s" >"$work/xwayland-skipped"
else
  xwayland=1
  if [ -n "$before" ] && on_before in_weston "$stopwatch" start "$before" >/dev/null 2>&1; then
    before_xwayland=1
  fi
fi

# --- 1. start-up: process start to main window mapped ----------------------
for _ in $(seq "$starts"); do
  "$stopwatch" start "$bare" >>"$work/start-bare" 2>/dev/null
  on_fake "$idle_state" "$stopwatch" start "$comtest" >>"$work/start-comtest" 2>/dev/null
  "$stopwatch" start "$label" >>"$work/start-label" 2>/dev/null
  PORT_COM1=$pty "$stopwatch" start "$comtest" >>"$work/start-comtest-pty" 2>/dev/null
  PORT_COM1=$pty "$stopwatch" start "$work/comtest-hidden" >>"$work/start-pty" 2>/dev/null
  (unset PORT_COM1; XDG_CONFIG_HOME=$work/config "$stopwatch" start "$work/comtest-hidden" >>"$work/start-map" 2>/dev/null)
  [ -z "$before" ] || on_before "$stopwatch" start "$before" >>"$work/start-before" 2>/dev/null
  [ $have_gtkterm = 0 ] || "$stopwatch" start "$gtkterm" >>"$work/start-gtkterm" 2>/dev/null
  "$stopwatch" start "$work/hidden" XDG_CONFIG_HOME="$work/config" "$ports_window" >>"$work/start-ports-window" 2>/dev/null
  if [ $xwayland = 1 ]; then
    on_fake "$idle_state" in_weston "$stopwatch" start "$comtest" >>"$work/start-xwayland" 2>/dev/null || true
    PORT_COM1=$pty in_weston "$stopwatch" start "$comtest" >>"$work/start-comtest-pty-xwayland" 2>/dev/null || true
    [ $before_xwayland = 0 ] || on_before in_weston "$stopwatch" start "$before" >>"$work/start-before-xwayland" \
      2>/dev/null || true
  fi
done
# weston is done with.
kill "$weston_pid" 2>/dev/null || true
for _ in $(seq 300); do kill -0 "$weston_pid" 2>/dev/null || break; sleep 0.1; done

# The same under callgrind, repeatable on a noisy machine: instructions of a
# whole run, start to window mapped and closed at once to exit.
start_ir() { # NAME COMMAND...
  local name=$1
  shift
  "$stopwatch" start valgrind --tool=callgrind --callgrind-out-file="$work/cg-start-$name" "$@" >/dev/null 2>&1 || true
}
start_ir bare "$bare"
on_fake "$idle_state" start_ir comtest "$comtest"
start_ir label "$label"
PORT_COM1=$pty start_ir comtest-pty "$comtest"
[ -z "$before" ] || on_before start_ir before "$before"

# --- 2. peak resident memory, as /usr/bin/time reports it ------------------
rss() { # NAME COMMAND...: one run of a second's polling
  local name=$1
  shift
  rm -f "$work/rss.tmp"
  "$stopwatch" hold 1 /usr/bin/time -f %M -o "$work/rss.tmp" "$@" >/dev/null 2>>"$work/errors" || true
  tail -1 "$work/rss.tmp" >>"$work/rss-$name" 2>/dev/null || true
}
for _ in $(seq "$memories"); do
  rss bare "$bare"
  on_fake "$idle_state" rss comtest "$comtest"
  PORT_COM1=$pty rss comtest-pty "$comtest"
  rss label "$label"
  [ -z "$before" ] || on_before rss before "$before"
  [ $have_gtkterm = 0 ] || rss gtkterm "$gtkterm"
  rss ports-window "$work/hidden" XDG_CONFIG_HOME="$work/config" "$ports_window"
done

# --- assistive technology: an accessibility bus of its own ------------------
# A D-Bus session with at-spi2-core's bus launcher as its one program,
# switched on as a screen reader switches it on (its settings kept in
# memory, not in the user's), and a listener that hears each changed name as
# a screen reader does. Only what runs through on_a11y joins it; every other
# figure is taken with no assistive technology.
GSETTINGS_BACKEND=memory dbus-run-session -- sh -c 'echo "$$ $DBUS_SESSION_BUS_ADDRESS"; exec "$0" --launch-immediately' \
  /usr/libexec/at-spi-bus-launcher >"$work/a11y-session" 2>/dev/null &
for _ in $(seq 100); do [ -s "$work/a11y-session" ] && break; sleep 0.1; done
read -r a11y_launcher a11y_address <"$work/a11y-session"
# Ending the launcher ends its session.
pids+=("$a11y_launcher")
on_a11y() { (
  export DBUS_SESSION_BUS_ADDRESS=$a11y_address
  "$@"
); }
on_a11y gdbus wait --session --timeout 30 org.a11y.Bus
on_a11y gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
  --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled '<true>' >/dev/null
DBUS_SESSION_BUS_ADDRESS=$a11y_address /usr/bin/python3 "$root/bench/name-change-listener.py" \
  >"$work/name-changes" 2>"$work/listener" &
listener=$!
pids+=("$listener")
for _ in $(seq 100); do grep -q listening "$work/listener" && break; sleep 0.1; done

# --- 3. CPU while waiting, all side by side in the same minute -------------
holds=()
"$stopwatch" hold "$wait_s" "$bare" >"$work/hold-bare" 2>/dev/null &
holds+=($!)
on_fake "$idle_state" "$stopwatch" hold "$wait_s" "$comtest" >"$work/hold-comtest" 2>/dev/null &
holds+=($!)
on_fake "$toggle_state" "$stopwatch" hold "$wait_s" "$comtest" >"$work/hold-toggle" 2>/dev/null &
holds+=($!)
PORT_COM1=$pty "$stopwatch" hold "$wait_s" "$comtest" >"$work/hold-pty" 2>/dev/null &
holds+=($!)
on_a11y on_fake "$a11y_toggle_state" "$stopwatch" hold "$wait_s" "$comtest" >"$work/hold-a11y-toggle" 2>/dev/null &
holds+=($!)
# The floors and the peers of the pseudo-terminal's figure, in the same
# minute: the label floor reading the lines from a QTimer, the label floor
# alone, the line tester of REV, GTKTerm.
"$stopwatch" hold "$wait_s" "${label_poll[@]}" >"$work/hold-label-poll" 2>/dev/null &
holds+=($!)
"$stopwatch" hold "$wait_s" "$label" >"$work/hold-label" 2>/dev/null &
holds+=($!)
if [ -n "$before" ]; then
  on_before "$stopwatch" hold "$wait_s" "$before" >"$work/hold-before" 2>/dev/null &
  holds+=($!)
fi
if [ $have_gtkterm = 1 ]; then
  "$stopwatch" hold "$wait_s" "$gtkterm" >"$work/hold-gtkterm" 2>/dev/null &
  holds+=($!)
fi
# The COM ports window, nothing changing on the machine of the benchmark.
"$stopwatch" hold "$wait_s" "$work/hidden" XDG_CONFIG_HOME="$work/config" "$ports_window" >"$work/hold-ports-window" \
  2>/dev/null &
holds+=($!)
# The port library's driver on a network port (pyserial's server; ser2net)
# and on a pseudo-terminal, in the same minute.
network_figures() { PYTHONPATH=$root/tests /usr/bin/python3 "$root/bench/network-port-figures.py" "$@" \
  --work "$work" --driver "$driver" ${before_library:+--before-library "$before_library"} 2>>"$work/errors"; }
network_figures wait --seconds "$wait_s" &
holds+=($!)
# comtest-ports record in the same minute: on a pseudo-terminal of its own,
# which cannot wait and is read every millisecond, and on pyserial's server
# of its own, whose reports it waits for.
record_cpu() { # NAME DEVICE: its CPU time (user, system) over the minute
  PORT_COM1=$2 /usr/bin/time -f "%U %S" -o "$work/record-$1" "$work/hidden" \
    "$build/platform/comtest-ports/comtest-ports" record COM1 --for "$wait_s" >/dev/null 2>>"$work/errors"
}
record_cpu pty "$(pty_of record)" &
holds+=($!)
PYTHONPATH=$root/tests /usr/bin/python3 -m harness.pyserial_server >"$work/record-server-port" 2>>"$work/errors" &
record_server=$!
pids+=($record_server)
for _ in $(seq 300); do [ -s "$work/record-server-port" ] && break; sleep 0.1; done
record_cpu network "rfc2217://127.0.0.1:$(cat "$work/record-server-port")" &
holds+=($!)
# The kernel floor polls until its CPU time has been read at the minute's
# end, however late a loaded machine gets there: it is ended then.
"$build/bench/modem-status-floor" $(((wait_s + 300) * 10)) >/dev/null &
floor_pid=$!
pids+=($floor_pid)
sleep 3
# What each maps once it is up: libraries, plugins, fonts, data.
maps_of() {
  local pid
  pid=$(sed -n 's/^pid=//p' "$work/hold-$1" 2>/dev/null || true)
  if [ -n "$pid" ] && [ -r "/proc/$pid/maps" ]; then wc -l <"/proc/$pid/maps"; else echo -; fi
}
# Its libraries, and its open files for its sockets with those of its
# network namespace for which of them are TCP or UDP.
files_of() { # PID NAME
  cp "/proc/$1/maps" "$work/proc-maps-$2" 2>/dev/null || true
  (cd "/proc/$1/fd" 2>/dev/null && for fd in *; do readlink "$fd" 2>/dev/null; done) >"$work/fds-$2" || true
  cat /proc/"$1"/net/{tcp,tcp6,udp,udp6} >"$work/inet-$2" 2>/dev/null || true
}
for name in pty before label label-poll gtkterm ports-window; do
  maps_of $name >"$work/maps-$name"
  pid=$(sed -n 's/^pid=//p' "$work/hold-$name" 2>/dev/null || true)
  [ -z "$pid" ] || files_of "$pid" $name
done
# The floor's CPU time (ns) at the start and the end of the minute.
read -r floor_before _ <"/proc/$floor_pid/schedstat"
sleep "$wait_s"
read -r floor_after _ <"/proc/$floor_pid/schedstat"
echo "$floor_before $floor_after" >"$work/floor-schedstat"
kill "$floor_pid" 2>/dev/null || true
wait "${holds[@]}" "$floor_pid" || true
kill "$record_server" 2>/dev/null || true

# --- 4. one tick under callgrind: instructions, library calls, repaints ----
# Counts are zeroed once the window is up and dumped tick_s seconds later,
# so they hold whole ticks of the whole process and nothing of start-up.
tick_profile() { # NAME COMMAND...
  local name=$1
  shift
  "$stopwatch" hold $((tick_s + 8)) ${tick_in:+"$tick_in"} valgrind --tool=callgrind \
    --callgrind-out-file="$work/cg-$name.%p" "$@" \
    >"$work/tick-$name" 2>/dev/null &
  local stopwatch_pid=$! pid=""
  for _ in $(seq 600); do
    pid=$(sed -n 's/^pid=//p' "$work/tick-$name")
    [ -n "$pid" ] && break
    sleep 0.1
  done
  sleep 2
  [ -z "${before_counting:-}" ] || "$before_counting"
  callgrind_control -z "$pid" >/dev/null 2>&1
  date +%s.%N >"$work/window-$name"
  sleep "$tick_s"
  callgrind_control -d "$pid" >/dev/null 2>&1
  date +%s.%N >>"$work/window-$name"
  wait "$stopwatch_pid" || true
  mv "$(ls "$work/cg-$name.$pid".1 "$work/cg-$name.$pid"-01 2>/dev/null | head -1)" "$work/cg-$name"
}

on_fake "$idle_state" tick_profile idle "$comtest"
on_fake "$toggle_state" tick_profile toggle "$comtest"
PORT_COM1=$pty tick_profile pty "$comtest"
PORT_COM1=$gone_link before_counting=gone_now tick_profile gone "$comtest"
[ -z "$before" ] || on_before tick_profile before "$before"
tick_profile label-poll "${label_poll[@]}"
on_a11y on_fake "$idle_state" tick_profile a11y-idle "$comtest"
on_a11y on_fake "$a11y_toggle_state" tick_profile a11y-toggle "$comtest"
# Assistive technology still on, but nothing listening for names.
kill "$listener" 2>/dev/null || true
wait "$listener" 2>/dev/null || true
sleep 1
on_a11y on_fake "$a11y_toggle_state" tick_profile a11y-quiet "$comtest"
floor_ticks=20
valgrind --tool=callgrind --callgrind-out-file="$work/cg-floor" --toggle-collect='readModemStatus*' \
  "$build/bench/modem-status-floor" $floor_ticks >/dev/null 2>&1

# --- 5. latency: a line's change in the port library to its label on screen
on_fake "$idle_state" "$stopwatch" latency "$idle_state" "$changes" "$comtest" >"$work/latency" 2>/dev/null

# --- 6. a port on another machine (RFC 2217) -------------------------------
# OPENCOM's time, a change to its read, reconnecting and the four reads a
# tick under callgrind, through the library's driver; then the line tester's
# tick profile with COM1 on pyserial's server, named by a user's map, where
# nothing may fall back to COM1's own device.
network_figures measure --opens $opens --toggles "$toggles" --reconnects "$reconnects" --tick-seconds "$tick_s" ||
  true
PYTHONPATH=$root/tests /usr/bin/python3 -m harness.pyserial_server >"$work/pyserial-port" 2>>"$work/errors" &
pyserial_pid=$!
pids+=($pyserial_pid)
for _ in $(seq 300); do [ -s "$work/pyserial-port" ] && break; sleep 0.1; done
network_files() { files_of "$pid" "$profiled"; } # the window's process, once it is up
network_profile() { # NAME COMMAND
  (unset PORT_COM1; profiled=$1 XDG_CONFIG_HOME=$work/config-network tick_in=$work/hidden \
    before_counting=network_files tick_profile "$@")
}
if [ -s "$work/pyserial-port" ]; then
  mkdir -p "$work/config-network/comtest"
  echo "COM1=rfc2217://127.0.0.1:$(cat "$work/pyserial-port")" >"$work/config-network/comtest/ports.conf"
  network_profile network "$comtest"
  # Only a revision whose library opens a network port.
  ! grep -qs '^[0-9]' "$work/open-before-pyserial" || network_profile before-network "$before"
fi
kill "$pyserial_pid" 2>/dev/null || true

# --- 7. comtest-ports record on the hardware stage's guest ------------------
# The QEMU guest boots once: on its 16550 in loopback, the record's CPU
# over the same time with the lines still (it waits on the driver) and with
# all four changing every millisecond (it reads them every millisecond).
PYTHONPATH=$root/tests /usr/bin/python3 "$root/tests/hardware/stage.py" --bench "$wait_s" \
  --checks "$build/tests/hardware/hardware-checks" --program "$comtest" \
  --ports "$build/platform/comtest-ports/comtest-ports" \
  --xcb-plugin "$(find /usr/lib -path '*qt6/plugins/platforms/libqxcb.so' | head -1)" \
  --port-driver "$driver" >"$work/record-guest" 2>>"$work/errors" || true

# --- a terminal line-status monitor, where it applies ----------------------
if command -v statserial >/dev/null && command -v hyperfine >/dev/null; then
  hyperfine -N -i --warmup 3 --runs "$starts" --export-json "$work/statserial.json" \
    "statserial -n $pty" >/dev/null 2>&1 || rm -f "$work/statserial.json"
  /usr/bin/time -f %M -o "$work/rss-statserial" statserial -n "$pty" >/dev/null 2>&1 || true
fi

# --- the table --------------------------------------------------------------
grep -v -e '^QStandardPaths' -e '^Command exited' "$work/errors" >&2 2>/dev/null || true
# The harness works the figures out of what was measured, and prints them.
run=(--starts "$starts" --memories "$memories" --wait-seconds "$wait_s" --changes "$changes" --floor-ticks $floor_ticks
  --opens $opens --toggles "$toggles" --reconnects "$reconnects")
[ $quick = 0 ] || run+=(--quick)
[ -z "$before" ] || run+=(--before-rev "$before_rev" --before-commit "$before_commit")
PYTHONPATH=$root/tests /usr/bin/python3 -m harness.bench_statistics --work "$work" "${run[@]}"
/usr/bin/python3 "$root/bench/line-record-figures.py" --work "$work" --seconds "$wait_s"
