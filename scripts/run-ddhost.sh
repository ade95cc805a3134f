#!/usr/bin/env bash
# Sets up, builds and runs ddhost on the built-in default device.
# Arguments are passed to ddhost (default: export).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target ddhost
if [ $# -eq 0 ]; then set -- export; fi
exec build/default/bin/ddhost "$@"
