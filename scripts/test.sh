#!/usr/bin/env bash
# Builds Vornic and runs every test: unit, widget and uinput tests (offscreen, the
# last against a stand-in for /dev/uinput), end-to-end tests under an Xvfb of its
# own, the unit, widget and uinput tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer, the benchmarks in short mode, the fuzz targets for
# 30 s each (scripts/fuzz.sh), and the Debian package: built, checked, installed,
# started and removed. That last step installs and purges a system package, so
# it runs only in CI (CI=true) or when asked for with VORNIC_PACKAGE_CHECK=1.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

# Nothing here runs on the desktop this was started from: offscreen, or on an X
# server of its own (scripts/with-xvfb.sh).
unset DISPLAY WAYLAND_DISPLAY
jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNIC_WERROR=ON >/dev/null
cmake --build build/test -j "$jobs"

ctest --test-dir build/test -L 'unit|widget|uinput' -j "$jobs" --output-on-failure
# The end-to-end tests share one pointer and keyboard: one at a time, on an X
# server of their own that keeps the pointer and any keymap changes between clients.
scripts/with-xvfb.sh ctest --test-dir build/test -L e2e -j 1 --output-on-failure

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORNIC_WERROR=ON -DVORNIC_SANITIZE=ON \
  -DVORNIC_BUILD_BENCH=OFF >/dev/null
cmake --build build/sanitize -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build/sanitize -L 'unit|widget|uinput' -j "$jobs" --output-on-failure

if [ -d build/test/bench ]; then
  for bench in build/test/bench/vornic_bench_*; do
    [ -x "$bench" ] || continue
    scripts/with-xvfb.sh "$bench" --benchmark_min_time=0.01 >/dev/null
    echo "benchmark ran: $(basename "$bench")"
  done
fi
# The parsers under libFuzzer, every target for 30 s at once.
scripts/fuzz.sh 30
# Last, as it installs the package on this machine and removes it again.
if [ "${CI:-}" = true ] || [ "${VORNIC_PACKAGE_CHECK:-}" = 1 ]; then
  scripts/package-check.sh
else
  echo "package check skipped: it installs and purges a system package (VORNIC_PACKAGE_CHECK=1 runs it)"
fi
echo "all tests passed"
