#!/usr/bin/env bash
# Builds the Debian package in build/ (or $QUILLON_BUILD_DIR) with `cpack -G DEB`
# and checks it: its name, Depends and content, the desktop files it carries
# and the --version of the programs extracted from it. As root in CI (or with
# QUILLON_PACKAGE_INSTALL=1) it also installs the package with apt, runs the
# installed programs, removes it and checks that none of its files is left;
# only the user's settings stay.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLON_BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh"
cd "$build"

fail() {
  echo "package: $*" >&2
  exit 1
}

rm -f quillon_*.deb
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log >&2; fail "cpack failed"; }
version=$(sed -n 's/^#define QUILLON_VERSION "\(.*\)"$/\1/p' generated/qlVersion.h)
deb=$build/quillon_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "cpack did not make $(basename "$deb"): $(ls ./*.deb 2>/dev/null)"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# Control fields.
dpkg-deb --field "$deb" Package Version Section Maintainer Depends
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libc6 libstdc++6 libqt6widgets6 libicu libsqlite3 libjpeg; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
for field in Maintainer Section Description; do
  [ -n "$(dpkg-deb --field "$deb" "$field")" ] || fail "no $field field"
done

# Content: what must be there, and nothing outside /usr.
contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
required=(
  ./usr/bin/quillon ./usr/bin/quillon-cli ./usr/bin/quillon-reg
  ./usr/share/man/man1/quillon.1.gz ./usr/share/man/man1/quillon-cli.1.gz
  ./usr/share/man/man1/quillon-reg.1.gz
  ./usr/share/applications/quillon.desktop
  ./usr/share/metainfo/com.example.quillon.metainfo.xml
  ./usr/share/mime/packages/quillon.xml
  ./usr/share/icons/hicolor/scalable/apps/quillon.svg
  ./usr/share/doc/quillon/copyright
  ./usr/share/quillon/Quillon.html
)
for size in 16 22 24 32 48 64 128 256; do
  required+=("./usr/share/icons/hicolor/${size}x${size}/apps/quillon.png")
done
for path in "${required[@]}"; do
  grep -qxF "$path" <<<"$contents" || fail "missing $path"
done
stray=$(grep -vE '^\./(usr/?)?$|^\./usr/(bin|share)(/|$)' <<<"$contents" || true)
[ -z "$stray" ] || fail "files outside /usr/bin and /usr/share: $stray"

# The extracted files: programs, desktop entry, metadata, manual pages.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked"
for program in quillon quillon-cli quillon-reg; do
  out=$("$unpacked/usr/bin/$program" --version)
  [ "$out" = "$program $version" ] || fail "$program --version printed '$out'"
  echo "package: $out"
done
desktop-file-validate "$unpacked/usr/share/applications/quillon.desktop"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/com.example.quillon.metainfo.xml"
for page in quillon quillon-cli quillon-reg; do
  zcat "$unpacked/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH \"$page\" \"1\"" ||
    fail "$page.1.gz is not a manual page of section 1"
done

# Install, run, remove: only as root, where it is wanted.
if [ "$(id -u)" -ne 0 ] || { [ "${CI:-}" != true ] && [ "${QUILLON_PACKAGE_INSTALL:-0}" != 1 ]; }; then
  echo "package: install test skipped (run as root with CI=true or QUILLON_PACKAGE_INSTALL=1)"
  exit 0
fi
if dpkg-query -W -f='${Status}' quillon 2>/dev/null | grep -q "ok installed"; then
  echo "package: install test skipped: quillon is already installed on this machine"
  exit 0
fi
apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -q "$@"
}
apt_get install --no-install-recommends "$deb" >"$build/apt-install.log" 2>&1 ||
  { cat "$build/apt-install.log" >&2; fail "apt-get install failed"; }
home=$(mktemp -d)
trap 'rm -rf "$unpacked" "$home"' EXIT
status=0
(
  set -e
  for program in quillon quillon-cli quillon-reg; do
    [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not on PATH"
    [ "$("$program" --version)" = "$program $version" ] || fail "installed $program --version"
  done
  [ "$(quillon-cli check someone@example.com)" = "someone@example.com	valid" ]
  # The window starts with a list file and, ended by SIGTERM, stores its settings.
  printf 'someone@example.com\r\n' >"$home/list.adr"
  rc=0
  QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$home XDG_RUNTIME_DIR=$home \
    timeout 5 quillon "$home/list.adr" 2>"$home/quillon.log" || rc=$?
  [ "$rc" -eq 124 ] || { cat "$home/quillon.log" >&2; fail "quillon ended by itself (status $rc)"; }
  [ -f "$home/quillon/registry.db" ] || fail "quillon stored no settings"
  grep -q '^text/x-quillon-address-list:\*\.adr$' /usr/share/mime/globs ||
    fail "the MIME database does not know *.adr"
  # File managers find the program for the type in the desktop database.
  grep -q '^text/x-quillon-address-list=.*quillon\.desktop' /usr/share/applications/mimeinfo.cache ||
    fail "the desktop database does not offer quillon.desktop for .adr files"
  if command -v man >/dev/null; then man -w quillon-cli >/dev/null || fail "man cannot find quillon-cli(1)"; fi
) || status=$?
apt_get remove quillon >"$build/apt-remove.log" 2>&1 ||
  { cat "$build/apt-remove.log" >&2; fail "apt-get remove failed"; }
[ "$status" -eq 0 ] || fail "the installed package did not work"
left=""
while read -r path; do
  path=${path#.}
  [ -n "$path" ] && [ ! -d "$path" ] && [ -e "$path" ] && left+=" $path"
done <<<"$contents"
for folder in /usr/share/quillon /usr/share/doc/quillon; do
  [ ! -e "$folder" ] || left+=" $folder"
done
[ -z "$left" ] || fail "left behind after apt-get remove:$left"
state=$(dpkg-query -W -f='${db:Status-Abbrev}' quillon 2>/dev/null || true)
[ -z "${state// /}" ] || [ "${state:1:1}" = n ] || fail "dpkg still lists quillon: '$state'"
if grep -q 'text/x-quillon-address-list' /usr/share/mime/globs 2>/dev/null; then
  fail "the MIME database still knows the address list type"
fi
if grep -q 'quillon\.desktop' /usr/share/applications/mimeinfo.cache 2>/dev/null; then
  fail "the desktop database still offers quillon.desktop"
fi
[ -f "$home/quillon/registry.db" ] || fail "the user's settings did not stay"
echo "package: installed, ran and removed cleanly; the user's settings stayed"
