#!/usr/bin/env bash
# Runs one fuzz target where nothing it does can reach a serial port of
# this machine: in a mount namespace of its own whose /dev/ttyS*, ttyUSB*
# and ttyACM* are /dev/null. The ports' lock files go to a directory of
# that namespace's own, in memory: none is left behind on the machine, and
# opens are not held up by the disk. The build's launcher fuzz-NAME.sh
# calls it:
#
#   run-fuzzer.sh NAME BINARY SEEDS OUTPUT SECONDS -- FLAGS...
#       fuzzes for SECONDS from the seeds and from what earlier runs kept
#       in OUTPUT/corpus, where it keeps what it finds; a failing input
#       goes to OUTPUT/ and is shown with the command that replays it
#   run-fuzzer.sh NAME BINARY SEEDS OUTPUT FILE... -- FLAGS...
#       runs the target once on each FILE
#
# Arguments before "--" that begin with "-" are more flags for libFuzzer
# (such as -fork=2 -ignore_crashes=1 for a long run that goes on past a
# failure).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
arguments=("$@")
name=$1 binary=$2 seeds=$3 output=$4
shift 4
inputs=()
extra=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case $1 in
    -*) extra+=("$1") ;;
    *) inputs+=("$1") ;;
  esac
  shift
done
[ $# -gt 0 ] && shift
flags=("$@" "${extra[@]}")
[ ${#inputs[@]} -gt 0 ] || { echo "run-fuzzer.sh: no seconds and no input for $name" >&2; exit 2; }

# Once more where the harness has hidden the devices (status 97 where it
# cannot).
if [ "${COMTEST_FUZZ_MASKED:-}" != 1 ]; then
  export COMTEST_FUZZ_MASKED=1
  PYTHONPATH=$root/tests${PYTHONPATH:+:$PYTHONPATH} exec /usr/bin/python3 -m harness.hidden_ports -- \
    "${BASH_SOURCE[0]}" "${arguments[@]}"
fi

locks=$(readlink -f /var/lock)
if [ -d "$locks" ]; then
  mount -t tmpfs -o mode=1777,size=16m tmpfs "$locks"
fi

# What a target leaves behind when it stops on a failure stays with the run.
export TMPDIR=$output/tmp
mkdir -p "$TMPDIR"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=suppressions=$here/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if [ ${#inputs[@]} -gt 1 ] || ! [[ ${inputs[0]} =~ ^[0-9]+$ ]]; then
  exec "$binary" "${flags[@]}" "${inputs[@]}"
fi

seconds=${inputs[0]}
mkdir -p "$output/corpus"
started=$output/.started
touch "$started"
status=0
"$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$output/" "${flags[@]}" "$output/corpus" "$seeds" || status=$?
if [ "$status" -ne 0 ]; then
  found=0
  for input in "$output"/crash-* "$output"/leak-* "$output"/timeout-* "$output"/oom-*; do
    [ -f "$input" ] && [ "$input" -nt "$started" ] || continue
    found=1
    echo "fuzz target $name failed on $input ($(stat -c %s "$input") bytes):"
    od -A x -t x1z -v "$input" | head -n 64 || true
    echo "replay it with: $root/scripts/fuzz.sh $name $input"
  done
  [ "$found" = 1 ] || echo "fuzz target $name failed with status $status and left no input"
fi
exit "$status"
