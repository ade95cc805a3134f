#!/usr/bin/env bash
# Sets up, builds and runs ddhost on the built-in default device.
# Arguments are passed to ddhost (default: export); relative paths in them are
# taken from the caller's folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# The built library is registered below, and hosts refuse a registered
# library that others can write: build it writable by its owner only.
umask 022
# Set-up and build talk on stderr, so that stdout carries ddhost's output only.
(
  cd "$root"
  scripts/install-deps.sh
  cmake --preset default
  cmake --build --preset default --target ddhost
) >&2
# The component is found through the registry of in-process servers; unless
# the caller names one, a registry beside the build is used.
export ZEB_REGISTRY="${ZEB_REGISTRY:-$root/build/default/registry.json}"
"$root/build/default/bin/ddhost" register >/dev/null
if [ $# -eq 0 ]; then set -- export; fi
exec "$root/build/default/bin/ddhost" "$@"
