#!/usr/bin/env bash
# Installs every Debian package Quillon needs to build, run and test, when missing.
# As root it runs apt-get itself; otherwise it uses sudo when it can, or prints
# the one apt-get line to run and stops.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev libgl-dev
  libicu-dev libsqlite3-dev libjpeg-dev libcsv-dev libboost-dev libpsl-dev publicsuffix
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-liberation fontconfig openbox x11-utils
  dpkg-dev scdoc librsvg2-bin desktop-file-utils appstream shared-mime-info
  clang libclang-rt-14-dev strace
  time python3 file
  libc-ares-dev libidn2-dev dnsmasq-base
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q || true
  $line
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  sudo -E apt-get update -q || true
  sudo -E $line
else
  echo "Quillon needs these packages. Run as root:" >&2
  echo "  $line" >&2
  exit 1
fi
