#!/usr/bin/env bash
# Builds the Debian package in build/ (or $QUILLON_BUILD_DIR) with `cpack -G DEB`
# and checks it: its name, Depends and content, the desktop files it carries
# and the --version of the programs extracted from it. scripts/package-check.sh
# then installs, uses and purges it in a clean root.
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
for lib in libc6 libstdc++6 libqt6widgets6 libicu libidn2 libsqlite3 libjpeg qt6-qpa-plugins fonts-; do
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
  ./usr/share/quillon/disposable/domains.txt ./usr/share/quillon/disposable/LICENSE
  ./usr/share/quillon/roles/role-based-email-addresses.txt
  ./usr/share/quillon/typos/known-domains.txt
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

# Installing, running and purging the package happens in a clean root:
# scripts/package-check.sh.
echo "package: checked; bash scripts/package-check.sh installs and uses it in a clean root"
