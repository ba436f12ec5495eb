#!/usr/bin/env bash
# Runs a test program on a virtual X display of its own, under the openbox
# window manager (placement and frames depend on a window manager).
# Usage: run-under-openbox.sh PROGRAM [ARGS...]
set -euo pipefail
if ! command -v openbox >/dev/null 2>&1; then
  echo "openbox is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  # Wait until the window manager owns the screen.
  for _ in $(seq 1 50); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then break; fi
    sleep 0.1
  done
  QT_QPA_PLATFORM=xcb "$@"
  status=$?
  kill $wm 2>/dev/null || true
  exit $status
' run-under-openbox "$@"
