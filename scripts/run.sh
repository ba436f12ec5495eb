#!/usr/bin/env bash
# Sets up, builds and starts Quillon (arguments go to the program). With no
# display to show the window on, it builds and says so instead of starting.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
program=${QUILLON_BUILD_DIR:-$root/build}/app/quillon
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<MESSAGE
Quillon is built: $program
It was not started, because there is no display to show its window on
(neither DISPLAY nor WAYLAND_DISPLAY is set). Start it from a desktop session,
or on a virtual display: xvfb-run -a bash scripts/run.sh
MESSAGE
  exit 1
fi
exec "$program" "$@"
