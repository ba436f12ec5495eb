#!/usr/bin/env bash
# Runs a command inside a new, minimal Debian 12 root, as on a newcomer's fresh
# machine: Debian's minimal base (mmdebstrap --variant=minbase) with git and
# ca-certificates, nothing else installed, C.UTF-8 as the only locale, and a
# clean clone of this project's current commit in /work/quillon. Needs root.
#
#   bash scripts/fresh-root.sh [OPTIONS] [COMMAND]
#
#   COMMAND        run with bash in /work/quillon (default: bash scripts/test.sh,
#                  the README's test command)
#   --no-clone     no clone of the project: the command runs in /work
#   --share DIR    DIR (made if missing) is bind-mounted at /work/share, to hand
#                  files in and out (the package, logs)
#   --keep         keep the root afterwards to look around in (it is printed;
#                  its mounts are released all the same)
#
# The minimal base is made once and kept as a tarball in
# $QUILLON_FRESH_ROOT_CACHE (default /var/tmp/quillon-fresh-root), together
# with the .deb files apt downloads, so later roots install from there instead
# of the network; every call unpacks a new root from the tarball. The root is
# unmounted and removed when the command ends, fails or is interrupted.
# Exit status: the command's (2 on a usage error, 3 when the root cannot be made).
set -euo pipefail

project=$(cd "$(dirname "$0")/.." && pwd)
cache=${QUILLON_FRESH_ROOT_CACHE:-/var/tmp/quillon-fresh-root}
clone=1 keep=0 share=""
while [ $# -gt 0 ]; do
  case $1 in
  --no-clone) clone=0 ;;
  --keep) keep=1 ;;
  --share)
    share=${2:?fresh-root: --share needs a folder}
    shift
    ;;
  --) shift; break ;;
  -*) echo "usage: fresh-root.sh [--no-clone] [--share DIR] [--keep] [COMMAND]" >&2; exit 2 ;;
  *) break ;;
  esac
  shift
done
[ $# -le 1 ] || { echo "fresh-root: give the command as one argument (quote it)" >&2; exit 2; }
command=${1:-bash scripts/test.sh}
[ "$(id -u)" -eq 0 ] || { echo "fresh-root: needs root (it makes a root with mmdebstrap and enters it with chroot)" >&2; exit 2; }

log() { echo "fresh-root: $*" >&2; }

# The minimal base, made once.
base=$cache/bookworm-minbase.tar
mkdir -p "$cache/apt-archives/partial"
if [ ! -s "$base" ]; then
  if ! command -v mmdebstrap >/dev/null; then
    log "installing mmdebstrap on this machine"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends mmdebstrap >/dev/null ||
      { log "cannot install mmdebstrap"; exit 3; }
  fi
  log "making the minimal Debian 12 base (once; kept in $base)"
  mmdebstrap --quiet --format=tar --variant=minbase --include=ca-certificates,git \
    bookworm "$base.part" || { rm -f "$base.part"; log "mmdebstrap failed"; exit 3; }
  mv "$base.part" "$base"
fi

root=$(mktemp -d "$cache/root.XXXXXX")
mounted=()

# Ends every process still running inside the root (an X server left by a
# test, say), so its mounts can go.
kill_inside() {
  local signal=$1 pid link found=1
  for pid in /proc/[0-9]*; do
    link=$(readlink "$pid/root" 2>/dev/null) || continue
    case $link in "$root" | "$root"/*) kill "-$signal" "${pid#/proc/}" 2>/dev/null && found=0 ;; esac
  done
  return $found
}

cleanup() {
  local rc=$? i
  trap - EXIT INT TERM HUP
  if kill_inside TERM; then
    sleep 1
    kill_inside KILL || true
  fi
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}" 2>/dev/null || true
  done
  # Never remove through a mount that is still there.
  if grep -qF " $root/" /proc/self/mounts; then
    log "mounts under $root are still there; the root is left in place"
  elif [ "$keep" -eq 1 ]; then
    log "root kept at $root"
  else
    rm -rf --one-file-system "$root"
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

tar -xf "$base" -C "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mkdir -p "$root/work"
if [ "$clone" -eq 1 ]; then
  commit=$(git -C "$project" rev-parse HEAD)
  git clone -q --no-checkout "$project" "$root/work/quillon"
  git -C "$root/work/quillon" checkout -q --detach "$commit"
  log "clean clone of $(git -C "$project" rev-parse --short HEAD) in /work/quillon"
fi

bind() { # bind SOURCE TARGET-IN-ROOT
  mkdir -p "$root/$2"
  mount --bind "$1" "$root/$2" && mounted+=("$root/$2")
}
for m in proc sys dev dev/pts dev/shm; do mkdir -p "$root/$m"; done
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount -t sysfs sys "$root/sys" && mounted+=("$root/sys")
mount --bind /dev "$root/dev" && mounted+=("$root/dev")
mount -t devpts devpts "$root/dev/pts" -o newinstance,ptmxmode=0666 && mounted+=("$root/dev/pts")
mount -t tmpfs shm "$root/dev/shm" && mounted+=("$root/dev/shm")
bind "$cache/apt-archives" var/cache/apt/archives
if [ -n "$share" ]; then
  mkdir -p "$share"
  bind "$(cd "$share" && pwd)" work/share
fi

workdir=/work
[ "$clone" -eq 0 ] || workdir=/work/quillon
log "running '$command' in $workdir"
# The command runs as a child this shell waits for, so that a signal to this
# script ends the run at once: the clean-up then ends what runs inside.
chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 CI=true \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c "cd $workdir && $command" &
rc=0
wait $! || rc=$?
log "exit status $rc"
exit $rc
