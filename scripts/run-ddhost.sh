#!/usr/bin/env bash
# Sets up, builds and runs ddhost on the built-in default device.
# Arguments are passed to ddhost (default: about, a first look at the device
# and the tool); relative paths in them are taken from the caller's folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# The built library is registered below, and hosts refuse a registered
# library that others can write: build it writable by its owner only.
umask 022
# Set-up and build talk on stderr, so that stdout carries ddhost's output
# only; when nothing needs building they say nothing.
(
  cd "$root"
  scripts/install-deps.sh
  if [ ! -f build/default/build.ninja ]; then
    echo "run-ddhost: first build of ddhost (about ten minutes on two cores)"
    cmake --preset default
  fi
  # The build tool rebuilds, and reconfigures, only what changed; a failed
  # build stops here (pipefail).
  cmake --build --preset default --target ddhost |
    { grep -v -e '^ninja: no work to do\.$' -e '] Re-checking globbed directories\.\.\.$' || true; }
) >&2
# The component is found through the registry of in-process servers; unless
# the caller names one, a registry beside the build is used.
export ZEB_REGISTRY="${ZEB_REGISTRY:-$root/build/default/registry.json}"
"$root/build/default/bin/ddhost" register >/dev/null
if [ $# -eq 0 ]; then set -- about; fi
exec "$root/build/default/bin/ddhost" "$@"
