#!/usr/bin/env bash
# Measures every figure of the performance table: builds the benchmarks in
# Release, runs the per-operation benchmarks and the end-to-end harness several
# times each, and prints the median and the spread (min-max) of every figure over
# the runs. The resident-memory runs (11 minutes each) run side by side, each
# under an Xvfb of its own (scripts/with-xvfb.sh); the other end-to-end runs share
# the X server named by DISPLAY (or, when DISPLAY is unset, each has its own).
#
#   OPS_RUNS=3 E2E_RUNS=5 MEMORY_RUNS=3 bench/run_benchmarks.sh
#   SHORT=1 bench/run_benchmarks.sh      # every figure for a fraction of a second
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build-bench}
ops_runs=${OPS_RUNS:-3}
e2e_runs=${E2E_RUNS:-5}
memory_runs=${MEMORY_RUNS:-3}
out=${OUT_DIR:-$build/bench-results}
short=()
ops_short=()
if [ -n "${SHORT:-}" ]; then
  short=(--short)
  ops_short=(--benchmark_min_time=0.01)
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORNIC_WERROR=ON >/dev/null
cmake --build "$build" --target vornic vornic_floor vornic_bench_ops vornic_bench_e2e
mkdir -p "$out"
rm -f "$out"/*.tsv "$out"/*.csv "$out"/*.txt

memory_pids=()
for i in $(seq "$memory_runs"); do
  scripts/with-xvfb.sh "$build/bench/vornic_bench_e2e" "${short[@]}" --only memory --tsv "$out/memory-$i.tsv" \
    >"$out/memory-$i.txt" 2>&1 &
  memory_pids+=($!)
done

for i in $(seq "$ops_runs"); do
  echo "per-operation benchmarks, run $i of $ops_runs"
  "$build/bench/vornic_bench_ops" "${ops_short[@]}" --benchmark_out="$out/ops-$i.csv" \
    --benchmark_out_format=csv >"$out/ops-$i.txt" 2>&1
  # The medians over the repetitions of this run, one figure a line.
  # The medians over the repetitions of this run, one figure a line; the p99 of
  # single calls where the benchmark measured it.
  awk -F, 'NR == 1 { for (c = 1; c <= NF; c++) if ($c == "\"p99_us\"") p99 = c; next }
           !/_median"/ { next }
           {
             name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
             print name "\t" $3 "\t" $5
             if (p99 && $p99 != "") print name " p99\t" $p99 "\tus"
           }' <(sed -n '/^name,/,$p' "$out/ops-$i.csv") >"$out/ops-$i.tsv"
done

x_server=()
[ -n "${DISPLAY:-}" ] || x_server=(scripts/with-xvfb.sh)
for i in $(seq "$e2e_runs"); do
  echo "end-to-end harness, run $i of $e2e_runs"
  "${x_server[@]}" "$build/bench/vornic_bench_e2e" "${short[@]}" --only startup,none,rest,hold,release,stick,noise,held,keylist,typing,keytap,floors,away \
    --tsv "$out/e2e-$i.tsv" >"$out/e2e-$i.txt" 2>&1
done

if [ "${#memory_pids[@]}" -gt 0 ]; then
  echo "waiting for the resident-memory runs"
  for pid in "${memory_pids[@]}"; do wait "$pid"; done
fi

echo
echo "median and spread over the runs (ops: each run's median of its repetitions)"
printf '%-40s %5s %12s %12s %12s  %s\n' figure runs median min max unit
cat "$out"/*.tsv | sort -s -t $'\t' -k1,1 | awk -F'\t' '
  function flush() {
    if (n == 0) return
    # insertion sort: a handful of values
    for (i = 2; i <= n; i++) { v = x[i]; for (j = i - 1; j >= 1 && x[j] > v; j--) x[j + 1] = x[j]; x[j + 1] = v }
    med = n % 2 ? x[(n + 1) / 2] : (x[n / 2] + x[n / 2 + 1]) / 2
    printf "%-40s %5d %12.3f %12.3f %12.3f  %s\n", key, n, med, x[1], x[n], unit
    n = 0
  }
  $1 != key { flush(); key = $1 }
  { x[++n] = $2 + 0; unit = $3 }
  END { flush() }'
