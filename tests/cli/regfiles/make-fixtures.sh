#!/bin/bash
# Remakes the registry-file fixtures of reg_test.cpp:
#   wine-regedit-v5.reg  the probe of make-probe.py imported into Wine's
#                        regedit and exported by `regedit /E` (`reg export`
#                        must write the same bytes)
#   regedit4-cp1252.reg  written by make-regedit4.py (see there why)
# Needs python3 and, for the first, Debian's wine package (64-bit is enough).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make-regedit4.py" "$here/regedit4-cp1252.reg"
if ! command -v wine >/dev/null; then
  echo "wine is not installed; wine-regedit-v5.reg left as it is" >&2
  exit 0
fi
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
python3 "$here/make-probe.py" "$work/probe.reg"
wine regedit /S "$work/probe.reg" 2>/dev/null
wine regedit /E "$work/regedit.reg" 'HKEY_CURRENT_USER\Software\Corvane' 2>/dev/null
wine reg export 'HKCU\Software\Corvane' "$work/reg.reg" /y >/dev/null 2>&1
cmp "$work/regedit.reg" "$work/reg.reg"
cp "$work/regedit.reg" "$here/wine-regedit-v5.reg"
wineserver -k 2>/dev/null || true
