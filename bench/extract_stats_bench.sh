#!/bin/bash
# Times `quillon-cli extract` on a generated contact export and `quillon-cli
# stats` on a generated address list.
#
#   bench/extract_stats_bench.sh [--runs N] [--rows R] [--lines L] [DIR]
#
# Generates with quillon-gen, into DIR (kept and reused when already there;
# default: a temporary folder removed at the end), a CSV export of R records
# (default 1,000,000; DIR/csv-R/contacts.csv) and a list of L lines (default
# 10,000,000; DIR/list-L/emails.adr). Runs extract and stats N times each
# (default 3), alternately, with the files in the page cache, and prints a
# table of the median wall time, CPU time (user + system; with /usr/bin/time
# only) and peak resident memory.
#
# Environment: QUILLON_BUILD_DIR, the build folder holding cli/quillon-cli and
# bench/quillon-gen (default: <repo>/build). Peak memory comes from
# /usr/bin/time -v, or from bench/quillon-rusage when that is not installed.
set -euo pipefail

script_dir=$(cd "$(dirname "$0")" && pwd)
repo_dir=$(dirname "$script_dir")
build_dir=${QUILLON_BUILD_DIR:-$repo_dir/build}
cli=$build_dir/cli/quillon-cli
gen=$build_dir/bench/quillon-gen
rusage=$build_dir/bench/quillon-rusage

runs=3
rows=1000000
lines=10000000
data_dir=""
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift ;;
    --rows) rows=$2; shift ;;
    --lines) lines=$2; shift ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) data_dir=$1 ;;
  esac
  shift
done

for tool in "$cli" "$gen"; do
  [ -x "$tool" ] || { echo "missing $tool (build quillon-cli and quillon-gen first)" >&2; exit 1; }
done
if [ -z "$data_dir" ]; then
  data_dir=$(mktemp -d)
  trap 'rm -rf "$data_dir"' EXIT
fi
mkdir -p "$data_dir"
if [ -x /usr/bin/time ]; then
  measure_with=(/usr/bin/time -v)
elif [ -x "$rusage" ]; then
  measure_with=("$rusage")
else
  echo "neither /usr/bin/time nor $rusage is available" >&2
  exit 1
fi

csv_dir=$data_dir/csv-$rows
list_dir=$data_dir/list-$lines
if [ ! -s "$csv_dir/contacts.csv" ]; then
  echo "generating $rows CSV records into $csv_dir" >&2
  "$gen" "$rows" "$csv_dir" --csv
fi
if [ ! -s "$list_dir/emails.adr" ]; then
  echo "generating $lines lines into $list_dir" >&2
  "$gen" "$lines" "$list_dir"
fi
cat "$csv_dir/contacts.csv" "$list_dir/emails.adr" >/dev/null

# measure LOG OUT COMMAND...: one run, its stdout into OUT; prints "seconds kbytes
# cpu-seconds" (cpu 0 when the measuring tool does not report it).
measure() {
  local log=$1 out=$2 start end kb cpu
  shift 2
  start=$(date +%s.%N)
  if ! "${measure_with[@]}" "$@" >"$out" 2>"$log"; then
    echo "failed: $*" >&2
    cat "$log" >&2
    return 1
  fi
  end=$(date +%s.%N)
  kb=$(sed -n 's/.*Maximum resident set size (kbytes): *\([0-9]*\).*/\1/p' "$log" | tail -1)
  cpu=$(awk -F': *' '/User time \(seconds\)|System time \(seconds\)/ { c += $2 } END { print c + 0 }' "$log")
  awk -v s="$start" -v e="$end" -v k="${kb:-0}" -v c="$cpu" \
    'BEGIN { printf "%.3f %d %.2f\n", e - s, k, c }'
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

extract_times="" extract_mems="" extract_cpus="" stats_times="" stats_mems="" stats_cpus=""
for ((i = 1; i <= runs; i++)); do
  read -r t kb cpu <<<"$(measure "$data_dir/log.extract" /dev/null "$cli" extract -o "$data_dir/out.adr" \
    "$csv_dir/contacts.csv")"
  extract_times+="$t " extract_mems+="$kb " extract_cpus+="$cpu "
  echo "  run $i, extract: $t s, $((kb / 1024)) MB, CPU $cpu s" >&2
  read -r t kb cpu <<<"$(measure "$data_dir/log.stats" "$data_dir/stats.txt" "$cli" stats \
    "$list_dir/emails.adr")"
  stats_times+="$t " stats_mems+="$kb " stats_cpus+="$cpu "
  echo "  run $i, stats: $t s, $((kb / 1024)) MB, CPU $cpu s" >&2
done
grep -a '^extract:' "$data_dir/log.extract" >&2 || true
echo "  stats: $(wc -l <"$data_dir/stats.txt") lines of output; first and last:" >&2
head -3 "$data_dir/stats.txt" >&2
tail -1 "$data_dir/stats.txt" >&2

row() {  # NAME INPUT TIMES MEMS CPUS
  awk -v name="$1" -v in_b="$(stat -c %s "$2")" -v t="$(echo "$3" | median)" \
    -v kb="$(echo "$4" | median)" -v c="$(echo "$5" | median)" \
    'BEGIN { printf "| %s | %.1f MB | %.2f s | %.2f s | %.1f MB |\n", name, in_b / 1e6, t, c,
             kb * 1024 / 1e6 }'
}
echo "| command | input | median wall time | median CPU time | peak memory |"
echo "|---|---|---|---|---|"
row "extract, $rows CSV records" "$csv_dir/contacts.csv" "$extract_times" "$extract_mems" \
  "$extract_cpus"
row "stats, $lines lines" "$list_dir/emails.adr" "$stats_times" "$stats_mems" "$stats_cpus"
rm -f "$data_dir/out.adr" "$data_dir/stats.txt" "$data_dir"/log.*
