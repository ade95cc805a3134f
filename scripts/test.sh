#!/usr/bin/env bash
# Sets up, checks the formatting, builds and runs every test: the default
# build (then installs it, builds the example host against it and builds the
# Debian package), the address and undefined-behaviour sanitizer build, the
# thread-sanitizer build of the test of kernels on several threads, and a
# short run of each fuzz target.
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
cmake --preset tsan >/dev/null
cmake --build --preset tsan
TSAN_OPTIONS="halt_on_error=1" build/tsan/bin/zeb_apartment_tests
scripts/fuzz.sh 10
