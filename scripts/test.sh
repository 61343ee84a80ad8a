#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all the tests.
#
#   scripts/test.sh               all of it
#   scripts/test.sh --build-only  what is missing and the builds, no test:
#                                 a later run finds the builds up to date
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
case "${1:-}" in
  "") tests=true ;;
  --build-only) tests=false ;;
  *) echo "usage: $0 [--build-only]" >&2; exit 2 ;;
esac
build=${BUILD_DIR:-$root/build}

# What the builds need, then the rest of what the tests need while the
# first trees build: apt waits on the network and the disk, the compilers
# on the processors. Its output goes to a log, shown if it fails; a failed
# build waits for it rather than leave dpkg half-way.
"$here/setup.sh" --builds
mkdir -p "$build"
setup_log=$build/setup.log
"$here/setup.sh" --tests >"$setup_log" 2>&1 &
setup=$!
trap 'wait "$setup" 2>/dev/null || true' EXIT
await_setup() {
  [ -n "$setup" ] || return 0
  if ! wait "$setup"; then
    cat "$setup_log" >&2
    echo "test.sh: installing what the tests need failed (above)" >&2
    exit 1
  fi
  setup=""
  trap - EXIT
}

run_tests() {
  await_setup
  if $tests; then ctest "$@" --output-on-failure --parallel "$(nproc)"; fi
}

# Every build below but the sanitizer tree makes each warning an error
# (COMTEST_WERROR): the normal tree with GCC, the fuzz tree with clang and
# the Windows release with MinGW, the one compiler of the files that only
# Windows builds take. GCC warns falsely under -fsanitize, as its manual
# says, and the sanitizer tree compiles the same code with the same
# compiler as the normal tree.
#
# The Windows stage, once: the release cross-built against the Qt for
# Windows that COMTEST_QT_WIN64 names, and tested (ctest label windows)
# from the normal build below, under Wine.
windows=""
if [ -n "${COMTEST_QT_WIN64:-}" ]; then
  windows=${WINDOWS_BUILD_DIR:-$root/build-windows}
  WINDOWS_BUILD_DIR=$windows "$here/build-windows.sh" -DCOMTEST_WERROR=ON
else
  echo "test.sh: the Windows stage does not run: COMTEST_QT_WIN64 is not set, so there is no Qt for" \
    "Windows to build against (see docs/windows.md)." >&2
fi

BUILD_DIR=$build "$here/build.sh" -DCOMTEST_WERROR=ON -DCOMTEST_WINDOWS_BUILD_DIR="$windows"
run_tests --test-dir "$build"

# The fuzz targets, once: built with clang in a tree of their own, each run
# for a bounded time from its corpus (ctest label fuzz; scripts/fuzz.sh runs
# one for as long as wanted).
#
# This tree and the sanitizer tree below, which are only ever tested,
# compile as unity builds (each target's files a few at a time, their
# headers read once): in three quarters of the time. The normal build
# above compiles each file alone, so a file that lacks an include of its
# own still fails there.
fuzz=${FUZZ_BUILD_DIR:-$build-fuzz}
BUILD_DIR=$fuzz "$here/build.sh" -DCMAKE_CXX_COMPILER=clang++ -DCOMTEST_FUZZ=ON -DCMAKE_UNITY_BUILD=ON \
  -DCOMTEST_WERROR=ON
run_tests --test-dir "$fuzz" -L fuzz

# The whole suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer; LeakSanitizer checks every run at its end,
# passing over only what tests/e2e/lsan.supp names; the options are those
# of tests/sanitizer-options.env. No package is made from this build.
sanitized=${SANITIZE_BUILD_DIR:-$build-sanitize}
tests_dir=$root/tests
set -a
. "$tests_dir/sanitizer-options.env"
set +a
BUILD_DIR=$sanitized "$here/build.sh" -DCOMTEST_SANITIZE=ON -DCMAKE_UNITY_BUILD=ON -DCOMTEST_PACKAGE_TEST=OFF \
  -DCOMTEST_WINDOWS_BUILD_DIR=
run_tests --test-dir "$sanitized"

if [ -z "$windows" ]; then
  echo "test.sh: the Windows stage did not run: COMTEST_QT_WIN64 is not set (see docs/windows.md)." >&2
fi
