#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with Clang (ASan + UBSan) in build/fuzz and
# runs them all at once, each for the given number of seconds (30 by default).
# Fails when any target crashes, hangs, leaks or finds a broken property.
#   scripts/fuzz.sh                      # every target, 30 s each
#   scripts/fuzz.sh 3600 key_string      # one target for an hour
# New inputs that reach new code are kept in build/fuzz/corpus/<target> and are
# used again by the next run; the seeds in fuzz/corpus/<target> are only read.
# A failing input is saved as build/fuzz/artifacts/<target>-crash-*; rerun it
# with build/fuzz/fuzz/fuzz_<target> <that file>.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true
all_targets=(read_number leading_number key_string keylist_read keylist_write)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

compiler=${VORNIC_FUZZ_CXX:-clang++-14}
cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS=-O1 -DVORNIC_BUILD_FUZZ=ON -DVORNIC_WERROR=ON \
  -DVORNIC_BUILD_TESTS=OFF -DVORNIC_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz --target vornic_fuzz -j "$(nproc)"

dictionary_of() {
  case "$1" in
    read_number) echo fuzz/dict/read_number.dict ;;
    key_string) echo fuzz/dict/key_string.dict ;;
    *) echo fuzz/dict/keylist.dict ;;
  esac
}

mkdir -p build/fuzz/artifacts build/fuzz/logs
# The key-list targets save files; a RAM disk keeps that from costing disk syncs.
scratch=$(mktemp -d /dev/shm/vornic-fuzz.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Leak checking is on and needs no suppressions: the targets leak nothing, Qt included.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

declare -A pids
for target in "${targets[@]}"; do
  [ -d "fuzz/corpus/$target" ] || { echo "fuzz.sh: no such target: $target" >&2; exit 2; }
  mkdir -p "build/fuzz/corpus/$target"
  TMPDIR="$scratch" "build/fuzz/fuzz/fuzz_$target" "build/fuzz/corpus/$target" "fuzz/corpus/$target" \
    -dict="$(dictionary_of "$target")" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$target-" \
    >"build/fuzz/logs/$target.log" 2>&1 &
  pids[$target]=$!
done

failed=()
for target in "${targets[@]}"; do
  if wait "${pids[$target]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build/fuzz/logs/$target.log")
    echo "fuzz $target: ${runs:-?} runs in ${seconds} s, nothing found"
  else
    failed+=("$target")
    log="build/fuzz/logs/$target.log"
    echo "fuzz $target: FAILED (whole log: $log)" >&2
    grep -m 1 -A 3 -E "BROKEN PROPERTY|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error" "$log" >&2 || true
    echo "..." >&2
    tail -n 12 "$log" >&2
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz targets that failed: ${failed[*]}" >&2; exit 1; }
