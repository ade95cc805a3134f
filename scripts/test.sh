#!/usr/bin/env bash
# Sets up, builds and runs every test, in stages that each name themselves
# and the time they took: the formatting check (scripts/check-format.sh); the
# default build with GCC, its tests and the README's main command on it;
# installing it, building the example host against it and building the
# Debian packages (scripts/check-install.sh); the address and
# undefined-behaviour sanitizer build with clang (which builds the fuzz
# targets too, so that one sanitized build serves both) and its tests; the
# thread-sanitizer build of the test that runs kernels on several threads at
# once (that program alone); the Windows builds of the component
# (scripts/test-windows.sh: both DLLs checked, the 64-bit one run under
# wine64); and a short run of each fuzz target
# (scripts/fuzz.sh; `scripts/fuzz.sh SECONDS RUNS` is the long run).
#
#   scripts/test.sh           every stage
#   scripts/test.sh --quick   the default build, its tests and the main command
set -euo pipefail
cd "$(dirname "$0")/.."
# Build outputs writable by their owner only: hosts refuse a registered server
# library that others can write, and the tests load the built one that way.
umask 022

quick=false
case "${1:-}" in
  "") ;;
  --quick) quick=true ;;
  -h | --help)
    awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"
    exit 0
    ;;
  *)
    echo "test.sh: unknown option '$1' (expected --quick)" >&2
    exit 2
    ;;
esac

duration() {
  local s=$1
  if [ "$s" -ge 60 ]; then echo "$((s / 60)) min $((s % 60)) s"; else echo "$s s"; fi
}

# stage NAME COMMAND...: runs one stage. A failing command ends the run, and
# the stage it failed in is named last.
started=$SECONDS
stage_started=$SECONDS
current=""
summary=()
trap 'status=$?; if [ "$status" -ne 0 ] && [ -n "$current" ]; then
  echo "==> FAILED: $current (after $(duration $((SECONDS - stage_started))))" >&2; fi' EXIT
stage() {
  current=$1
  shift
  stage_started=$SECONDS
  echo "==> $current"
  "$@"
  local took
  took=$(duration $((SECONDS - stage_started)))
  echo "==> $current: passed in $took"
  summary+=("$(printf '  %-34s %s' "$current" "$took")")
  current=""
}

# build PRESET: configures (quietly) and builds a preset.
build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
}

# The README's main command on the built tree: a page on stdout, and nothing
# on stderr when there is nothing to build.
main_command() {
  local page
  page=$(scripts/run-ddhost.sh 2>build/default/run-ddhost.err)
  if [ -s build/default/run-ddhost.err ]; then
    cat build/default/run-ddhost.err >&2
    echo "scripts/run-ddhost.sh printed the above with nothing to build" >&2
    return 1
  fi
  grep -q '^Next commands to try:' <<<"$page"
}

tsan_tests() {
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build/tsan/bin/zeb_apartment_tests
}

stage "dependencies" scripts/install-deps.sh
if ! $quick; then stage "formatting" scripts/check-format.sh; fi
stage "default build" build default
stage "default tests" ctest --preset default -j2
stage "main command" main_command
if ! $quick; then
  stage "install, example host, packages" scripts/check-install.sh
  stage "sanitize build" build sanitize
  stage "sanitize tests" ctest --preset sanitize -j2
  # The tsan build preset builds zeb_apartment_tests and nothing else.
  stage "thread-sanitizer build" build tsan
  stage "thread-sanitizer test" tsan_tests
  # The component for Windows, 32- and 64-bit; the wine steps are bounded in time.
  stage "windows builds and wine" timeout 1200 scripts/test-windows.sh
  # Each fuzz target for a few seconds, from its seeds.
  stage "fuzz targets" scripts/fuzz.sh 5
fi

echo "==> all stages passed in $(duration $((SECONDS - started)))"
printf '%s\n' "${summary[@]}"
