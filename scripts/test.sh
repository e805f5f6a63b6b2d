#!/usr/bin/env bash
# Builds Vornic and runs every test: unit, widget and uinput tests (offscreen, the
# last against a stand-in for /dev/uinput), end-to-end tests under an Xvfb of its
# own, the unit, widget and uinput tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer, the benchmarks in short mode, the fuzz targets for
# 30 s each (scripts/fuzz.sh), and the Debian package: built, checked, installed,
# started and removed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNIC_WERROR=ON >/dev/null
cmake --build build/test -j "$jobs"

# An X server of our own, kept alive between clients so the pointer and any
# keymap changes stay put.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -noreset -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
export DISPLAY=":$display"

# The end-to-end tests share one pointer and keyboard: one at a time.
ctest --test-dir build/test -L 'unit|widget|uinput' -j "$jobs" --output-on-failure
ctest --test-dir build/test -L e2e -j 1 --output-on-failure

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
    "$bench" --benchmark_min_time=0.01 >/dev/null
    echo "benchmark ran: $(basename "$bench")"
  done
fi
# The parsers under libFuzzer, every target for 30 s at once.
scripts/fuzz.sh 30
# Last, as it installs the package on this machine and removes it again.
scripts/package-check.sh
echo "all tests passed"
