#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ (or $QUILLON_FUZZ_BUILD_DIR) and
# runs each for $QUILLON_FUZZ_SECONDS seconds (default 40), starting from its
# committed corpus; new inputs go to a temporary folder. A crash, a sanitizer
# finding or a failed check fails the run; the input is kept in the build
# folder as crash-<target>-*.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build=${QUILLON_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${QUILLON_FUZZ_SECONDS:-40}
targets=(fuzz_list_clean fuzz_comma_text fuzz_intl_address fuzz_regedit4 fuzz_section_stream)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUILLON_FUZZ=ON \
  -DQUILLON_BUILD_APP=OFF -DQUILLON_BUILD_TESTS=OFF -DQUILLON_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  echo "== $t: ${seconds}s"
  TMPDIR="$work" "$build/tests/fuzz/$t" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/crash-$t-" \
    "$work/$t" "$root/tests/fuzz/corpus/$t" 2>"$work/$t.log" || {
    tail -n 60 "$work/$t.log" >&2
    echo "fuzzing $t failed; the input is in $build/crash-$t-*" >&2
    exit 1
  }
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units)' "$work/$t.log" || true
done
