#!/usr/bin/env bash
# Sets up, builds and runs every test: the default build (then installs it,
# builds the example host against it and builds the Debian package), then the
# address and undefined-behaviour sanitizer build. The formatting check
# (scripts/check-format.sh), the thread-sanitizer preset (tsan) and the fuzz
# targets (scripts/fuzz.sh) run on their own for now.
set -euo pipefail
cd "$(dirname "$0")/.."
# Build outputs writable by their owner only: hosts refuse a registered server
# library that others can write, and the tests load the built one that way.
umask 022
scripts/install-deps.sh
for preset in default sanitize; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j2
  if [ "$preset" = default ]; then scripts/check-install.sh; fi
done
