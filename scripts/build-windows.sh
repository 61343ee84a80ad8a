#!/usr/bin/env bash
# Cross-builds the Windows release with MinGW-w64 into build-windows/ (or
# $WINDOWS_BUILD_DIR): comtest.exe, port.dll, the Windows programs of the
# tests, and release/comtest-VERSION-win64.zip with the folder it zips.
# COMTEST_QT_WIN64 names the Qt for Windows: an unpacked prefix, its
# .tar.xz archive, or a directory holding the archive (a relative path is
# taken from the top of this tree). Extra arguments go to CMake's
# configure step.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
: "${COMTEST_QT_WIN64:?names the Qt for Windows (see docs/windows.md)}"
build=${WINDOWS_BUILD_DIR:-$root/build-windows}
cmake -S "$root" -B "$build" --toolchain "$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCOMTEST_QT_WIN64="$COMTEST_QT_WIN64" "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
cmake --build "$build" --target release
