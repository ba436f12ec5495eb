#!/usr/bin/env bash
# Sets up, builds and runs every test; GUI tests run in a virtual X server.
#
#   scripts/test.sh [CTEST ARGS...]             the normal build in build/
#                                               (or $QUILLON_BUILD_DIR)
#   scripts/test.sh --sanitize [CTEST ARGS...]  every test built with
#       AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of its
#       own, build-asan/ (or $QUILLON_ASAN_BUILD_DIR); any finding fails the test
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = "--sanitize" ]; then
  shift
  bash "$root/scripts/setup.sh"
  build=${QUILLON_ASAN_BUILD_DIR:-$root/build-asan}
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLON_SANITIZE=ON -DQUILLON_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)"
  export ASAN_OPTIONS="abort_on_error=0:halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
  cd "$build"
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j "$(nproc)" "$@"
fi
bash "$root/scripts/build.sh"
build=${QUILLON_BUILD_DIR:-$root/build}
cd "$build"
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j "$(nproc)" "$@"
