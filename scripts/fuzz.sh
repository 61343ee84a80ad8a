#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) with clang into build-fuzz/ (or
# $FUZZ_BUILD_DIR) and runs one of them:
#
#   scripts/fuzz.sh NAME [SECONDS] [-libfuzzer-flag...]   fuzz for SECONDS (default 600)
#   scripts/fuzz.sh NAME FILE...                          replay inputs, such as a failing one
#   scripts/fuzz.sh --list                                the targets
#
# The run starts from the seeds in tests/fuzz/corpus/NAME/ and what earlier
# runs found (build-fuzz/tests/fuzz/NAME/corpus/), in a mount namespace
# whose serial devices are /dev/null; a failing input is written to
# build-fuzz/tests/fuzz/NAME/ and shown with the command that replays it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
[ $# -gt 0 ] || { sed -n '2,12s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2; exit 2; }

"$here/setup.sh" build fuzz
BUILD_DIR=$build "$here/build.sh" -DCMAKE_CXX_COMPILER=clang++ -DCOMTEST_FUZZ=ON >/dev/null

if [ "$1" = --list ]; then
  for launcher in "$build"/tests/fuzz/fuzz-*.sh; do
    name=${launcher##*/fuzz-}
    echo "${name%.sh}"
  done
  exit 0
fi
name=$1
shift
launcher=$build/tests/fuzz/fuzz-$name.sh
[ -x "$launcher" ] || { echo "fuzz.sh: no fuzz target $name (scripts/fuzz.sh --list)" >&2; exit 2; }
case ${1:-} in
  "" | -*) set -- 600 "$@" ;;
esac
exec "$launcher" "$@"
