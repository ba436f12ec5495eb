#!/usr/bin/env bash
# Proves the Debian package on a machine that holds none of the build's
# packages: inside a new minimal Debian 12 root (scripts/fresh-root.sh) it
# installs the package with `apt-get install ./quillon_*.deb`, cleans a small
# list with quillon-cli, exports the settings with quillon-reg, starts quillon
# under xvfb-run with a list on its command line and ends it with SIGTERM (its
# settings must be saved), then purges the package and checks that none of its
# files is left and nothing else changed. Where Debian's piuparts runs, it then
# tests installing, removing and purging the package in a root of its own.
# Needs root.
#
#   bash scripts/package-check.sh [DEB]
#
# Without DEB, scripts/package.sh makes the package first (build/, or
# $QUILLON_BUILD_DIR). QUILLON_PIUPARTS=0 skips piuparts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "package-check: needs root" >&2; exit 2; }

deb=${1:-}
if [ -z "$deb" ]; then
  bash "$root/scripts/package.sh"
  deb=$(ls "${QUILLON_BUILD_DIR:-$root/build}"/quillon_*.deb)
fi
[ -f "$deb" ] || { echo "package-check: no package $deb" >&2; exit 2; }

share=$(mktemp -d /var/tmp/quillon-package-check.XXXXXX)
trap 'rm -rf "$share"' EXIT
cp "$deb" "$share/"
cp "$root/scripts/package-inside.sh" "$share/"
SECONDS=0
bash "$root/scripts/fresh-root.sh" --no-clone --share "$share" \
  "bash /work/share/package-inside.sh /work/share/$(basename "$deb")"
echo "package-check: installed, used and purged in a clean root in ${SECONDS}s"

if [ "${QUILLON_PIUPARTS:-1}" = 0 ]; then
  exit 0
fi
if ! command -v piuparts >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends piuparts >/dev/null ||
    { echo "package-check: piuparts cannot be installed here; skipped" >&2; exit 0; }
fi
SECONDS=0
cache=${QUILLON_FRESH_ROOT_CACHE:-/var/tmp/quillon-fresh-root}
# piuparts unpacks its roots from the same minimal base fresh-root.sh keeps,
# compressed as it wants it (once).
if [ ! -s "$cache/bookworm-minbase.tgz" ] || [ "$cache/bookworm-minbase.tar" -nt "$cache/bookworm-minbase.tgz" ]; then
  gzip -1 -c "$cache/bookworm-minbase.tar" >"$cache/bookworm-minbase.tgz.part"
  mv "$cache/bookworm-minbase.tgz.part" "$cache/bookworm-minbase.tgz"
fi
piuparts --basetgz="$cache/bookworm-minbase.tgz" --distribution=bookworm \
  --no-upgrade-test --warn-on-debsums-errors --keep-sources-list \
  --tmpdir=/var/tmp "$deb" >"$share/piuparts.log" 2>&1 || {
  tail -n 80 "$share/piuparts.log" >&2
  echo "package-check: piuparts failed" >&2
  exit 1
}
tail -n 3 "$share/piuparts.log"
echo "package-check: piuparts passed in ${SECONDS}s"
