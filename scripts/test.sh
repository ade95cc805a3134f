#!/usr/bin/env bash
# Sets up, builds and runs every test: the default build with GCC (then
# installs it, builds the example host against it and builds the Debian
# package), the address and undefined-behaviour sanitizer build with clang
# (which builds the fuzz targets too, so that one sanitized build serves
# both), the thread-sanitizer build of the test that runs kernels on several
# threads at once (that program alone), the Windows builds of the component
# (scripts/test-windows.sh: both DLLs checked, the 64-bit one run under
# wine64), and a short run of each fuzz target (scripts/fuzz.sh;
# `scripts/fuzz.sh SECONDS RUNS` is the long run). The formatting check
# (scripts/check-format.sh) runs first.
set -euo pipefail
cd "$(dirname "$0")/.."
# Build outputs writable by their owner only: hosts refuse a registered server
# library that others can write, and the tests load the built one that way.
umask 022
scripts/install-deps.sh
scripts/check-format.sh
for preset in default sanitize; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j2
  if [ "$preset" = default ]; then scripts/check-install.sh; fi
done
# The tsan build preset builds zeb_apartment_tests and nothing else.
cmake --preset tsan >/dev/null
cmake --build --preset tsan
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build/tsan/bin/zeb_apartment_tests
# The component for Windows, 32- and 64-bit; the wine steps are bounded in time.
timeout 1200 scripts/test-windows.sh
# Each fuzz target for a few seconds, from its seeds.
scripts/fuzz.sh 5
