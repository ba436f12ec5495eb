#!/usr/bin/env bash
# Runs a program on a virtual X display of its own, under the openbox window
# manager (placement and frames depend on a window manager). Used by the
# placement tests and the screenshots target.
# Usage: run-under-openbox.sh PROGRAM [ARGS...]
set -euo pipefail
for tool in openbox xprop xvfb-run; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed (scripts/setup.sh installs it)" >&2
    exit 1
  fi
done
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
  wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
  # The display may take a moment to accept clients: start the window
  # manager until it owns the screen.
  wm=
  for attempt in 1 2 3 4 5; do
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    for _ in $(seq 1 100); do
      if wm_ready; then break 2; fi
      if ! kill -0 $wm 2>/dev/null; then break; fi
      sleep 0.1
    done
    kill $wm 2>/dev/null || true
    sleep 0.5
  done
  if ! wm_ready; then echo "openbox did not start" >&2; exit 1; fi
  status=0
  QT_QPA_PLATFORM=xcb "$@" || status=$?
  kill $wm 2>/dev/null || true
  exit $status
' run-under-openbox "$@"
