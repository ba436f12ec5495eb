#!/usr/bin/env bash
# The package check's steps inside a clean minimal root (see
# scripts/package-check.sh, which starts it there): install the package with
# apt, use the three programs, purge it, and compare the file system with how
# it was before the package came. Never run it on a machine of your own: it
# installs and purges packages.
#
#   bash package-inside.sh DEB
set -euo pipefail
deb=${1:?usage: package-inside.sh DEB}
[ -f /.dockerenv ] || [ -d /work/share ] || { echo "package-inside: run it through scripts/package-check.sh" >&2; exit 2; }
export DEBIAN_FRONTEND=noninteractive
fail() {
  echo "package-inside: $*" >&2
  exit 1
}
apt_get() { apt-get -o DPkg::Lock::Timeout=300 -y -q "$@"; }
step() { echo "package-inside: $* (${SECONDS}s)"; }

apt_get update >/dev/null
# What the package needs, and the virtual X server for the check only, first:
# the file system is compared from there on.
depends=$(dpkg-deb --field "$deb" Depends)
recommends=$(dpkg-deb --field "$deb" Recommends)
apt_get satisfy --no-install-recommends "$depends${recommends:+, $recommends}" >/dev/null ||
  fail "cannot install the Depends and Recommends: $depends; $recommends"
apt_get install --no-install-recommends xvfb xauth >/dev/null
step "dependencies installed"

# The file system without the user's and apt's working files.
snapshot() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp -o -path /work \
    -o -path /root -o -path /var/cache -o -path /var/log -o -path /var/lib/apt -o -path /var/lib/dpkg \
    -o -path /var/tmp \) -prune -o -print | sort
}
snapshot >/tmp/before.txt

apt_get install "$deb" >/tmp/install.log 2>&1 || { cat /tmp/install.log >&2; fail "apt-get install $deb failed"; }
step "installed $(dpkg-query -W -f='${Package} ${Version}' quillon)"
dpkg -L quillon | sort >/tmp/files.txt

home=$(mktemp -d)
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
for program in quillon quillon-cli quillon-reg; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not on PATH"
done

# quillon-cli cleans a small list.
printf 'b@example.com\r\nA@example.com\r\nb@EXAMPLE.com\r\nnot an address\r\n' >"$home/in.adr"
printf 'a@example.com\r\n' >"$home/remove.adr"
quillon-cli clean -o "$home/out.adr" --remove "$home/remove.adr" "$home/in.adr" 2>"$home/clean.log" ||
  { cat "$home/clean.log" >&2; fail "quillon-cli clean failed"; }
[ "$(tr -d '\r' <"$home/out.adr")" = "b@example.com" ] || fail "quillon-cli clean wrote: $(cat -A "$home/out.adr")"
step "quillon-cli cleaned a list"

# The window opens a list given on its command line and saves its settings
# when ended by SIGTERM.
printf 'someone@example.com\r\n' >"$home/list.adr"
rc=0
timeout -s TERM 8 xvfb-run -a quillon "$home/list.adr" >"$home/quillon.log" 2>&1 || rc=$?
[ "$rc" -eq 124 ] || { cat "$home/quillon.log" >&2; fail "quillon ended by itself (status $rc)"; }
[ -f "$XDG_CONFIG_HOME/quillon/registry.db" ] || { cat "$home/quillon.log" >&2; fail "quillon saved no settings"; }
step "quillon started, opened a list and saved its settings on SIGTERM"

# quillon-reg exports them; the list opened is among the recent files.
quillon-reg export >"$home/export.reg" 2>"$home/export.log" || { cat "$home/export.log" >&2; fail "quillon-reg export failed"; }
head -n 1 "$home/export.reg" | grep -q '^REGEDIT4' || fail "quillon-reg export printed no REGEDIT4 header"
grep -q 'list\.adr' "$home/export.reg" || fail "the settings do not name the list opened: $(cat "$home/export.reg")"
step "quillon-reg exported the settings"

grep -q '^text/x-quillon-address-list:\*\.adr$' /usr/share/mime/globs 2>/dev/null ||
  fail "the MIME database does not know *.adr"
grep -q '^text/x-quillon-address-list=.*quillon\.desktop' /usr/share/applications/mimeinfo.cache 2>/dev/null ||
  fail "the desktop database does not offer quillon.desktop for .adr files"

apt_get purge quillon >/tmp/purge.log 2>&1 || { cat /tmp/purge.log >&2; fail "apt-get purge failed"; }
[ -z "$(dpkg-query -W -f='${db:Status-Abbrev}' quillon 2>/dev/null | tr -d ' ')" ] || fail "dpkg still lists quillon"
left=""
while read -r path; do
  [ -n "$path" ] && [ "$path" != / ] && [ ! -d "$path" ] && [ -e "$path" ] && left+=" $path"
done </tmp/files.txt
[ -z "$left" ] || fail "left behind after purge:$left"
snapshot >/tmp/after.txt
changed=$(diff /tmp/before.txt /tmp/after.txt || true)
[ -z "$changed" ] || fail "the purge did not bring the file system back: $changed"
! grep -q 'quillon' /usr/share/mime/globs 2>/dev/null || fail "the MIME database still knows the type"
! grep -q 'quillon' /usr/share/applications/mimeinfo.cache 2>/dev/null || fail "the desktop database still offers quillon"
[ -f "$XDG_CONFIG_HOME/quillon/registry.db" ] || fail "the user's settings did not stay"
step "purged; nothing of the package is left, the user's settings stayed"
