#!/usr/bin/env bash
# Sets up, builds and runs every test; GUI tests run in a virtual X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
build=${QUILLON_BUILD_DIR:-$root/build}
cd "$build"
exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(nproc)" "$@"
