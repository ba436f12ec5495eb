#!/bin/bash
# Times `quillon-cli check-domains` on a list of distinct domains against a
# DNS server on the loopback address (dnsmasq, started and stopped here; no
# other server is asked).
#
#   bench/check_domains_bench.sh [--domains D] [--concurrency N] [--runs R]
#
# Makes a list of D distinct domains (default 10,000), each with two
# addresses: a tenth do not exist, a tenth have a null MX, the others have
# MX records or only an A record. Runs check-domains R times (default 3) and
# prints the wall time, the CPU time and the peak resident memory of each run
# (/usr/bin/time -v), and checks the number of lines printed.
#
# Environment: QUILLON_BUILD_DIR, the build folder holding cli/quillon-cli
# (default: <repo>/build).
set -euo pipefail

script_dir=$(cd "$(dirname "$0")" && pwd)
repo_dir=$(dirname "$script_dir")
build_dir=${QUILLON_BUILD_DIR:-$repo_dir/build}
cli=$build_dir/cli/quillon-cli

domains=10000
concurrency=64
runs=3
while [ $# -gt 0 ]; do
  case $1 in
    --domains) domains=$2; shift ;;
    --concurrency) concurrency=$2; shift ;;
    --runs) runs=$2; shift ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ -x "$cli" ] || { echo "missing $cli (build quillon-cli first)" >&2; exit 1; }
dnsmasq=$(command -v dnsmasq || echo /usr/sbin/dnsmasq)
[ -x "$dnsmasq" ] || { echo "dnsmasq not found (Debian package dnsmasq-base)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
dns_pid=""
cleanup() {
  [ -n "$dns_pid" ] && kill "$dns_pid" 2>/dev/null && wait "$dns_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

python3 - "$domains" "$work" <<'PY'
import sys
n, work = int(sys.argv[1]), sys.argv[2]
with open(f"{work}/zone.conf", "w") as conf, open(f"{work}/list.adr", "w", newline="") as out:
    conf.write("no-resolv\nno-hosts\nlocal=/test/\n")
    for i in range(n):
        d = f"d{i}.bench.test"
        kind = i % 10
        if kind == 0:
            pass  # does not exist
        elif kind == 1:
            conf.write(f"mx-host={d},.,0\n")
        elif kind < 6:
            conf.write(f"mx-host={d},mx1.{d},10\nmx-host={d},mx2.{d},20\n")
        else:
            conf.write(f"host-record={d},192.0.2.{i % 250 + 1}\n")
        out.write(f"a{i}@{d}\r\nb{i}@D{i}.BENCH.test\r\n")
PY

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$dnsmasq" --keep-in-foreground --port="$port" --listen-address=127.0.0.1 --bind-interfaces \
  --pid-file= --cache-size=0 --conf-file="$work/zone.conf" >/dev/null 2>&1 &
dns_pid=$!
# Ready once it answers a query.
python3 - "$port" <<'PY'
import socket, struct, sys, time
port = int(sys.argv[1])
query = struct.pack(">HHHHHH", 1, 0x0100, 1, 0, 0, 0) + b"\x05ready\x04test\x00" + struct.pack(">HH", 1, 1)
for _ in range(100):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.settimeout(0.1)
    try:
        s.sendto(query, ("127.0.0.1", port))
        s.recv(512)
        sys.exit(0)
    except OSError:
        time.sleep(0.05)
sys.exit("dnsmasq did not start")
PY

echo "check-domains: $domains domains, $((domains * 2)) addresses, concurrency $concurrency, dnsmasq on 127.0.0.1:$port"
printf '%-5s %10s %10s %12s\n' run wall_s cpu_s peak_rss_MB
for run in $(seq "$runs"); do
  /usr/bin/time -v -o "$work/time" "$cli" check-domains --server "127.0.0.1:$port" \
    --concurrency "$concurrency" "$work/list.adr" >"$work/out"
  lines=$(wc -l <"$work/out")
  [ "$lines" -eq "$domains" ] || { echo "expected $domains lines, got $lines" >&2; exit 1; }
  unknown=$(grep -c $'\tunknown\t' "$work/out" || true)
  [ "$unknown" -eq 0 ] || { echo "$unknown domains unknown:" >&2; grep $'\tunknown\t' "$work/out" | cut -f3 | sort | uniq -c >&2; exit 1; }
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; print s}' "$work/time")
  user=$(awk -F': ' '/User time/ {print $2}' "$work/time")
  sys=$(awk -F': ' '/System time/ {print $2}' "$work/time")
  rss=$(awk -F': ' '/Maximum resident/ {printf "%.1f", $2/1024}' "$work/time")
  printf '%-5s %10s %10.2f %12s\n' "$run" "$wall" "$(python3 -c "print($user + $sys)")" "$rss"
done
