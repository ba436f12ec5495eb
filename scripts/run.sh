#!/usr/bin/env bash
# Sets up, builds and starts Quillon.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
exec "${QUILLON_BUILD_DIR:-$root/build}/app/quillon" "$@"
