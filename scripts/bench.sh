#!/bin/sh
# Builds the release preset, runs the benchmarks and prints the figures we
# track: a readable table, then (as the last line) one JSON object with the
# ratios. Absolute times depend on the machine; the ratios are measured side
# by side in one run (repetitions interleaved at random, medians compared).
#
#   scripts/bench.sh                 # 5 repetitions
#   ZEB_BENCH_REPETITIONS=9 scripts/bench.sh
#   ZEB_BENCH_FILTER='^Lookup' scripts/bench.sh   # a part only (figures it lacks are null)
set -eu
cd "$(dirname "$0")/.."

jobs="${ZEB_JOBS:-2}"
reps="${ZEB_BENCH_REPETITIONS:-5}"
min_time="${ZEB_BENCH_MIN_TIME:-0.1}"  # seconds per repetition of each benchmark
filter="${ZEB_BENCH_FILTER:-^(Lookup|Linear|CompareOneName|FullPass|Edit|MethodRun|Startup|Allocations|HartIp|Echo)/?}"
launcher=""
if command -v ccache >/dev/null 2>&1; then
    launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
fi

# shellcheck disable=SC2086
cmake --preset release $launcher >/dev/null
cmake --build --preset release -j "$jobs" >build/release/build.log 2>&1 ||
    { cat build/release/build.log >&2; exit 1; }

out="build/release/bench.json"
build/release/bin/zeb_bench \
    --benchmark_filter="$filter" \
    --benchmark_repetitions="$reps" --benchmark_min_time="$min_time" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_out="$out" --benchmark_out_format=json >build/release/bench.log 2>&1 ||
    { cat build/release/bench.log >&2; exit 1; }

python3 scripts/bench_figures.py "$out" build/release/bin/libZEBTVS_H7E2A0401.so
