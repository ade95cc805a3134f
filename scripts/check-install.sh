#!/usr/bin/env bash
# Installs the default build into a temporary prefix, registers the installed
# component there, builds the example host against the installed package
# (find_package and pkg-config) and runs it, checks that the installed tree
# still works after it is moved, and builds the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
export ZEB_REGISTRY="$tmp/registry.json"
"$prefix/bin/ddhost" register >/dev/null

# The example host, through find_package.
cmake -S examples -B "$tmp/example" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$tmp/example" >/dev/null
"$tmp/example/list_items" | grep -q 'device:       Velqor / 40 / V1.05.0x'

# The same through pkg-config.
pcdir=$(dirname "$(find "$prefix" -name zeb_velqor40.pc)")
export PKG_CONFIG_PATH="$pcdir${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
libdir=$(pkg-config --variable=libdir zeb_velqor40)
g++ -std=c++20 examples/list_items.cpp $(pkg-config --cflags --libs zeb_velqor40-refkernel) \
  -Wl,-rpath,"$libdir" -o "$tmp/list_items_pc"
"$tmp/list_items_pc" --registry "$ZEB_REGISTRY" | grep -q 'device_status label'

# The installed tree finds its own parts after a move.
mv "$prefix" "$tmp/moved"
ZEB_REGISTRY="$tmp/moved-registry.json" "$tmp/moved/bin/ddhost" register >/dev/null
ZEB_REGISTRY="$tmp/moved-registry.json" "$tmp/moved/bin/ddhost" export --empty >/dev/null

# The Debian package.
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/package/zeb-velqor40_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
# ddhost's libraries, and the JSON headers that the reference kernel's include.
for d in libpng nlohmann-json3-dev; do
  case "$depends" in *"$d"*) ;; *) echo "the package does not depend on $d: $depends" >&2; exit 1 ;; esac
done
echo "install, example host and package: ok ($deb)"
