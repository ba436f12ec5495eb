#!/usr/bin/env bash
# Regenerates the PNGs in docs/screenshots: runs every GUI test executable
# named tst_screenshots* under xvfb-run with QUILLON_SCREENSHOT_DIR pointing
# here. Usage: docs/screenshots/make.sh [build-dir]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
[[ "$build" = /* ]] || build="$root/$build"

mapfile -t tests < <(find "$build/tests" -maxdepth 3 -type f -name 'tst_screenshots*' -perm -u+x | sort)
if [[ ${#tests[@]} -eq 0 ]]; then
  echo "no tst_screenshots* executables under $build/tests; build them first" >&2
  exit 1
fi
config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
status=0
for t in "${tests[@]}"; do
  echo "== $(basename "$t")"
  XDG_CONFIG_HOME="$config" QUILLON_SCREENSHOT_DIR="$here" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$t" || status=1
done
ls -1 "$here"/*.png 2>/dev/null || true
exit $status
