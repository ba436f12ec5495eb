#!/bin/bash
# Times `quillon-cli clean` against stock-tool pipelines doing the same cleaning.
#
#   bench/clean_vs_baselines.sh [--python] [--duckdb] [--runs N] [--sizes "1000000 10000000"]
#                               [--locales "en_US cs_CZ ..."] [--growth LINES] [DIR]
#
# For each size it generates test data with quillon-gen into DIR/<size> (kept and
# reused when already there; DIR defaults to a temporary folder removed at the
# end), then runs the commands alternately, N times each (default 3; every
# other round in reverse order), and
# reports the median wall time and the median peak resident memory (of the
# largest process) of each, and whether every command kept the same lines
# (compared as sorted sets: the orders differ by design).
# --locales runs quillon-cli once per locale (LC_ALL=<locale>.UTF-8; "C" is the
# C locale) in every round, and prints a table per locale with its time
# against the first locale listed and against the coreutils pipeline; without
# it quillon-cli runs in the environment's locale.
#
# --growth LINES then runs quillon-cli alone (the first locale) on a list of
# LINES lines from the same generator, N times, and prints its median time
# and peak against those of each size above (time per line grows with the
# list where the ratio of times exceeds the ratio of sizes).
#
# --duckdb adds DuckDB on two threads, installed from npm (@duckdb/node-api)
# into a cache folder on first use: "duckdb" does the whole cleaning in SQL
# (bench/baseline_duckdb.mjs, the same surviving lines), "duckdb-dedup" only
# the keep-first case-insensitive de-duplication and the sort by the
# lower-cased line (its lines are not compared).
#
# Environment:
#   QUILLON_BUILD_DIR   build folder holding cli/quillon-cli and bench/quillon-gen
#                       (default: <repo>/build)
#   COREUTILS_BASELINE  the coreutils pipeline script
#                       (default: /work/shared/bench/baseline_coreutils.sh);
#                       skipped when missing
#   PYTHON_BASELINE     the Python script run with --python
#                       (default: /work/shared/bench/baseline_python.py)
#   QUILLON_BENCH_CACHE where --duckdb installs its npm package
#                       (default: ~/.cache/quillon-bench)
#   DUCKDB_VERSION      the @duckdb/node-api version (default: 1.5.6-r.1)
# Wall time and peak memory come from bench/quillon-rusage, which times the
# command alone (from its start to its end), or from /usr/bin/time -v and two
# date readings around it when that is not built.
set -euo pipefail

script_dir=$(cd "$(dirname "$0")" && pwd)
repo_dir=$(dirname "$script_dir")
build_dir=${QUILLON_BUILD_DIR:-$repo_dir/build}
cli=$build_dir/cli/quillon-cli
gen=$build_dir/bench/quillon-gen
rusage=$build_dir/bench/quillon-rusage
coreutils=${COREUTILS_BASELINE:-/work/shared/bench/baseline_coreutils.sh}
python_baseline=${PYTHON_BASELINE:-/work/shared/bench/baseline_python.py}

runs=3
sizes="1000000 10000000"
locales=""
growth=""
with_python=0
with_duckdb=0
data_dir=""
while [ $# -gt 0 ]; do
  case $1 in
    --python) with_python=1 ;;
    --duckdb) with_duckdb=1 ;;
    --runs) runs=$2; shift ;;
    --sizes) sizes=$2; shift ;;
    --locales) locales=$2; shift ;;
    --growth) growth=$2; shift ;;
    -h|--help) sed -n '2,43p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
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

# quillon-rusage times the command itself, from its start to its end; the
# time between two date processes around /usr/bin/time would add some 4 ms of
# starting processes to every figure.
if [ -x "$rusage" ]; then
  measure_with=("$rusage")
elif [ -x /usr/bin/time ]; then
  measure_with=(/usr/bin/time -v)
else
  echo "neither $rusage nor /usr/bin/time is available" >&2
  exit 1
fi

# quillon-cli once per locale: "quillon-cli" alone in the environment's locale,
# "quillon-cli@LOCALE" with LC_ALL set.
tools=()
if [ -z "$locales" ]; then
  tools+=(quillon-cli)
else
  for loc in $locales; do tools+=("quillon-cli@$loc"); done
fi
cli_tools=("${tools[@]}")
reference=${tools[0]}
if [ -r "$coreutils" ]; then
  tools+=(coreutils)
else
  echo "note: $coreutils not found, coreutils baseline skipped" >&2
fi
if [ $with_python -eq 1 ]; then
  if [ -r "$python_baseline" ] && command -v python3 >/dev/null; then
    tools+=(python)
  else
    echo "note: $python_baseline or python3 not found, Python baseline skipped" >&2
  fi
fi

if [ $with_duckdb -eq 1 ]; then
  duckdb_dir=${QUILLON_BENCH_CACHE:-$HOME/.cache/quillon-bench}/duckdb-${DUCKDB_VERSION:-1.5.6-r.1}
  if [ ! -d "$duckdb_dir/node_modules/@duckdb/node-api" ]; then
    command -v npm >/dev/null || { echo "--duckdb needs node and npm" >&2; exit 1; }
    echo "installing @duckdb/node-api ${DUCKDB_VERSION:-1.5.6-r.1} into $duckdb_dir" >&2
    mkdir -p "$duckdb_dir"
    npm install --prefix "$duckdb_dir" --no-audit --no-fund --loglevel=error \
      "@duckdb/node-api@${DUCKDB_VERSION:-1.5.6-r.1}" >&2
  fi
  # An .mjs file resolves packages from its own folder upwards, not from NODE_PATH.
  cp "$script_dir/baseline_duckdb.mjs" "$duckdb_dir/"
  tools+=(duckdb duckdb-dedup)
fi

# run TOOL DATA OUT LOG: one cleaning run; prints "seconds kbytes".
run() {
  local tool=$1 d=$2 out=$3 log=$4 cmd locale_env=()
  case $tool in
    quillon-cli@C) locale_env=(LC_ALL=C LANG=C)
                   cmd=("$cli" clean -o "$out" --remove "$d/remove.adr" \
                        --domains "$d/domain_filter.txt" --text "$d/text_filter.txt" "$d/emails.adr") ;;
    quillon-cli@*) locale_env=(LC_ALL="${tool#quillon-cli@}.UTF-8")
                   cmd=("$cli" clean -o "$out" \
                        --remove "$d/remove.adr" --domains "$d/domain_filter.txt" \
                        --text "$d/text_filter.txt" "$d/emails.adr") ;;
    quillon-cli) cmd=("$cli" clean -o "$out" --remove "$d/remove.adr" \
                      --domains "$d/domain_filter.txt" --text "$d/text_filter.txt" "$d/emails.adr") ;;
    coreutils) cmd=(bash "$coreutils" "$d/emails.adr" "$d/remove.adr" "$d/domain_filter.txt" \
                    "$d/text_filter.txt" "$out") ;;
    python) cmd=(python3 "$python_baseline" "$d/emails.adr" "$d/remove.adr" \
                 "$d/domain_filter.txt" "$d/text_filter.txt" "$out") ;;
    duckdb | duckdb-dedup)
      local mode=clean
      [ "$tool" = duckdb-dedup ] && mode=dedup
      cmd=(node "$duckdb_dir/baseline_duckdb.mjs" "$mode" "$d/emails.adr" "$d/remove.adr" \
           "$d/domain_filter.txt" "$d/text_filter.txt" "$out") ;;
  esac
  local start end
  start=$(date +%s.%N)
  # The locale reaches the command through the measuring tool's environment.
  if ! env "${locale_env[@]}" "${measure_with[@]}" "${cmd[@]}" 2>"$log"; then
    echo "$tool failed:" >&2
    cat "$log" >&2
    return 1
  fi
  end=$(date +%s.%N)
  local kb seconds
  kb=$(sed -n 's/.*Maximum resident set size (kbytes): *\([0-9]*\).*/\1/p' "$log" | tail -1)
  seconds=$(sed -n 's/^Elapsed (wall clock) seconds: *\([0-9.]*\).*/\1/p' "$log" | tail -1)
  if [ -n "$seconds" ]; then
    printf '%s %d\n' "$seconds" "${kb:-0}"
  else
    awk -v s="$start" -v e="$end" -v k="${kb:-0}" 'BEGIN { printf "%.3f %d\n", e - s, k }'
  fi
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
median_of() { echo "$1" | tr ' ' '\n' | grep . | median; }

header="| command | lines | input | median time | peak memory | peak / input | time / $reference | coreutils / this |
|---|---|---|---|---|---|---|---|
"
declare -A tables=()
declare -A ref_times=() ref_mems=()
# prepare LINES: the data of LINES lines in $d (generated when missing), its
# size in $input_bytes, and the page cache warmed so that every command reads
# from memory.
prepare() {
  d=$data_dir/$1
  if [ ! -s "$d/emails.adr" ]; then
    echo "generating $1 lines into $d" >&2
    "$gen" "$1" "$d"
  fi
  input_bytes=$(stat -c %s "$d/emails.adr")
  cat "$d"/* >/dev/null
}

for n in $sizes; do
  prepare "$n"
  # The first command once untimed: the first run after the data were read
  # is the slowest.
  run "$reference" "$d" "$d/out.warm.adr" "$d/log.warm" >/dev/null || exit 1
  declare -A times=() mems=()
  for ((i = 1; i <= runs; i++)); do
    # Every other round in reverse, so that no command always follows the
    # same one (a command that has just freed gigabytes slows the next: this
    # virtual machine supplies fresh memory slowly).
    order=("${tools[@]}")
    if ((i % 2 == 0)); then
      order=()
      for ((k = ${#tools[@]} - 1; k >= 0; k--)); do order+=("${tools[k]}"); done
    fi
    for tool in "${order[@]}"; do
      result=$(run "$tool" "$d" "$d/out.$tool.adr" "$d/log.$tool") || exit 1
      read -r t kb <<<"$result"
      times[$tool]+="$t "
      mems[$tool]+="$kb "
      echo "  $n lines, run $i, $tool: $t s, $((kb / 1024)) MB" >&2
    done
  done
  # Same surviving lines? (sorted byte-wise; each output is free of duplicates)
  LC_ALL=C sort "$d/out.$reference.adr" >"$d/sorted.$reference"
  for tool in "${tools[@]}"; do
    [ "$tool" = "$reference" ] || [ "$tool" = duckdb-dedup ] && continue
    LC_ALL=C sort "$d/out.$tool.adr" >"$d/sorted.$tool"
    if cmp -s "$d/sorted.$reference" "$d/sorted.$tool"; then
      echo "  $n lines: $tool keeps the same $(wc -l <"$d/sorted.$tool") lines as $reference" >&2
    else
      echo "  $n lines: $tool and $reference keep DIFFERENT lines:" >&2
      diff "$d/sorted.$reference" "$d/sorted.$tool" | head -10 >&2 || true
    fi
  done
  ref_median=$(median_of "${times[$reference]}")
  ref_times[$n]=$ref_median
  ref_mems[$n]=$(median_of "${mems[$reference]}")
  core_median=""
  [ -n "${times[coreutils]:-}" ] && core_median=$(median_of "${times[coreutils]}")
  for tool in "${tools[@]}"; do
    t=$(median_of "${times[$tool]}")
    kb=$(median_of "${mems[$tool]}")
    key=$tool
    case $tool in quillon-cli*) ;; *) key=baselines ;; esac
    tables[$key]+=$(awk -v tool="$tool" -v n="$n" -v in_b="$input_bytes" -v t="$t" -v kb="$kb" \
      -v r="$ref_median" -v c="$core_median" \
      'BEGIN { printf "| %s | %d | %.1f MB | %.2f s | %.1f MB | %.2f | %.2f | %s |\n",
               tool, n, in_b / 1e6, t, kb * 1024 / 1e6, kb * 1024 / in_b, t / r,
               c == "" ? "-" : sprintf("%.2fx", c / t) }')
    tables[$key]+=$'\n'
  done
  rm -f "$d"/out.* "$d"/sorted.* "$d"/log.*
  unset times mems
done
for tool in "${cli_tools[@]}" baselines; do
  [ -n "${tables[$tool]:-}" ] || continue
  if [ ${#cli_tools[@]} -gt 1 ] || [ "$tool" = baselines ]; then
    printf '\n%s\n\n' "${tool#quillon-cli@}"
  fi
  printf '%s%s' "$header" "${tables[$tool]}"
done

if [ -n "$growth" ]; then
  prepare "$growth"
  gtimes="" gmems=""
  for ((i = 1; i <= runs; i++)); do
    result=$(run "$reference" "$d" "$d/out.growth.adr" "$d/log.growth") || exit 1
    read -r t kb <<<"$result"
    gtimes+="$t " gmems+="$kb "
    echo "  $growth lines, run $i, $reference: $t s, $((kb / 1024)) MB" >&2
  done
  rm -f "$d"/out.* "$d"/log.*
  t=$(median_of "$gtimes")
  kb=$(median_of "$gmems")
  printf '\ngrowth (%s)\n\n| lines | input | median time | peak memory | peak / input | time / this size | lines / this size |\n|---|---|---|---|---|---|---|\n' "$reference"
  for n in $sizes; do
    nb=$(stat -c %s "$data_dir/$n/emails.adr")
    awk -v n="$n" -v in_b="$nb" -v t="${ref_times[$n]}" -v kb="${ref_mems[$n]}" -v gt="$t" -v g="$growth" \
      'BEGIN { printf "| %d | %.1f MB | %.2f s | %.1f MB | %.2f | %.1fx | %.0fx |\n",
               n, in_b / 1e6, t, kb * 1024 / 1e6, kb * 1024 / in_b, gt / t, g / n }'
  done
  awk -v n="$growth" -v in_b="$input_bytes" -v t="$t" -v kb="$kb" \
    'BEGIN { printf "| %d | %.1f MB | %.2f s | %.1f MB | %.2f | 1.0x | 1x |\n",
             n, in_b / 1e6, t, kb * 1024 / 1e6, kb * 1024 / in_b }'
fi
