#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all the tests.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
"$here/setup.sh"

build=${BUILD_DIR:-$root/build}
BUILD_DIR=$build "$here/build.sh"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
