#!/usr/bin/env bash
# Builds the fuzz targets (in the sanitize build: clang, libFuzzer, address
# and undefined-behaviour sanitizers) and runs each for SECONDS (default
# 10), or until it has made RUNS executions if that comes first, starting
# from the seeds in fuzz/corpus/<target>/. TARGET names limit the run to those targets. Prints
# per target the executions made and any finding; exits non-zero when a
# target found something. New inputs and findings are kept under
# build/fuzz/work/ (the seeds are not touched). FUZZ_JOBS=N runs N processes
# of each target at once on its kept inputs (each picks up what the others
# keep), for a long run on several cores; RUNS then limits each process.
#
#   [FUZZ_JOBS=N] scripts/fuzz.sh [SECONDS [RUNS [TARGET...]]]
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: [FUZZ_JOBS=N] scripts/fuzz.sh [SECONDS [RUNS [TARGET...]]]"
seconds="${1:-10}"
jobs="${FUZZ_JOBS:-1}"
case "$jobs" in '' | *[!0-9]* | 0) echo "scripts/fuzz.sh: FUZZ_JOBS must be a number of processes, 1 or more" >&2; exit 2 ;; esac
runs_limit="${2:--1}"  # libFuzzer: -1, no limit
case "$seconds" in '' | *[!0-9]*) echo "$usage" >&2; exit 2 ;; esac
case "$runs_limit" in -1) ;; '' | *[!0-9]*) echo "$usage" >&2; exit 2 ;; esac
shift $(($# > 2 ? 2 : $#))
for target in "$@"; do
  [ -f "fuzz/$target.cpp" ] || { echo "scripts/fuzz.sh: no fuzz target '$target' (fuzz/*.cpp)" >&2; exit 2; }
done
umask 022
scripts/install-deps.sh
cmake --preset sanitize >/dev/null
cmake --build --preset fuzz >&2

work=build/fuzz/work
findings=0
targets=0
if [ $# -eq 0 ]; then set -- fuzz/*.cpp; fi
for source in "$@"; do
  target="$(basename "$source" .cpp)"
  mkdir -p "$work/$target/corpus" "$work/$target/findings" "fuzz/corpus/$target"
  log="$work/$target/log"
  # One process of the target; its output in the log $1.
  run_target() {
    ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
      "build/sanitize/bin/$target" -max_total_time="$seconds" -runs="$runs_limit" -timeout=20 -rss_limit_mb=2048 \
      -artifact_prefix="$work/$target/findings/" "$work/$target/corpus" "fuzz/corpus/$target" >"$1" 2>&1
  }
  logs=("$log")
  pids=()
  for ((job = 2; job <= jobs; job++)); do
    logs+=("$log.$job")
    run_target "$log.$job" &
    pids+=($!)
  done
  status=0
  run_target "$log" || status=$?
  for pid in "${pids[@]}"; do
    wait "$pid" || { code=$?; [ "$status" -ne 0 ] || status=$code; }
  done
  executions=0
  elapsed=0
  for l in "${logs[@]}"; do
    done_line="$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 \2/p' "$l" | tail -n 1)"
    # A run stopped by a finding prints no total: its last status line counts.
    [ -n "$done_line" ] || done_line="$(sed -n 's/^#\([0-9][0-9]*\)[[:space:]].*/\1/p' "$l" | tail -n 1)"
    read -r n s <<<"${done_line:-0}"
    executions=$((executions + n))
    [ -z "${s:-}" ] || [ "$s" -le "$elapsed" ] || elapsed=$s
  done
  runs="$executions executions"
  [ "$elapsed" -eq 0 ] || runs="$runs in $elapsed s"
  [ "$jobs" -eq 1 ] || runs="$runs ($jobs processes)"
  targets=$((targets + 1))
  if [ "$status" -eq 0 ]; then
    echo "$target: $runs, no finding"
  else
    findings=$((findings + 1))
    where="log $log"
    [ "$jobs" -eq 1 ] || where="logs ${logs[*]}"
    echo "$target: FINDING (exit $status) after $runs; $where:"
    grep -hE "ERROR: |SUMMARY: |Test unit written to|runtime error" "${logs[@]}" | head -n 8 | sed 's/^/  /'
  fi
done
echo "fuzz: $((targets - findings)) passed, $findings failed"
exit $((findings > 0))
