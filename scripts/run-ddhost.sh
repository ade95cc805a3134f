#!/usr/bin/env bash
# Sets up, builds and runs ddhost on the built-in default device.
# Arguments are passed to ddhost (default: export).
set -euo pipefail
cd "$(dirname "$0")/.."
# Set-up and build talk on stderr, so that stdout carries ddhost's output only.
scripts/install-deps.sh >&2
cmake --preset default >&2
cmake --build --preset default --target ddhost >&2
# The component is found through the registry of in-process servers; unless
# the caller names one, a registry beside the build is used.
export ZEB_REGISTRY="${ZEB_REGISTRY:-$PWD/build/default/registry.json}"
build/default/bin/ddhost register >/dev/null
if [ $# -eq 0 ]; then set -- export; fi
exec build/default/bin/ddhost "$@"
