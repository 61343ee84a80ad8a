#!/usr/bin/env bash
# Installs what is missing, builds, and starts the line tester on COM1.
# On Linux, COM1 is /dev/ttyS0 unless PORT_COM1 or a port map names another
# device (comtest-ports set COM1 DEVICE writes one).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/setup.sh" build
"$here/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: start it on a desktop, or under Xvfb with DISPLAY set." >&2
fi
exec "${BUILD_DIR:-$here/../build}/app/comtest"
