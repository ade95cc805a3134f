#!/usr/bin/env bash
# Sets up, checks the formatting, builds and runs every test: the default
# build (then installs it, builds the example host against it and builds the
# Debian package), then the address and undefined-behaviour sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh
for preset in default sanitize; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j2
  if [ "$preset" = default ]; then scripts/check-install.sh; fi
done
