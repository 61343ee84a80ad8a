#!/usr/bin/env bash
# Soak: builds what is missing, then lets two line testers poll side by side
# on an X server of their own for SECONDS (default 600, ten minutes): one
# over the test build of the port library with lines that keep changing, one
# over the real port library and a pseudo-terminal. Prints the resident
# memory and open descriptors of each at the start and at the end (and every
# minute between), and fails unless both stayed flat.
#
#   scripts/soak.sh [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
seconds=${1:-600}
"$here/setup.sh" build e2e
build=${BUILD_DIR:-$root/build}
BUILD_DIR=$build "$here/build.sh" >/dev/null
# As ctest runs the short soak (e2e.soak), for as long as asked.
PYTHONPATH=$root/tests exec /usr/bin/python3 -m harness.ctest_run "$build" e2e.soak -- \
  /usr/bin/python3 soak.py --seconds "$seconds"
