#!/usr/bin/env bash
# Installs the default build into a temporary prefix, registers the installed
# component there, builds the example hosts against the installed package
# (find_package, and pkg-config as docs/writing-a-host.md writes it) and runs
# them (a method run among them), checks that every document the installed README links to is there and
# that bash completes ddhost from the installed tree, checks that the
# installed tree still works after it is moved, and builds the Debian
# packages and checks what each holds and pulls in.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "check-install: $*" >&2
  exit 1
}

prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
export ZEB_REGISTRY="$tmp/registry.json"
"$prefix/bin/ddhost" register >/dev/null

# The example hosts, through find_package.
out=$(cmake -S examples -B "$tmp/example" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" 2>&1) ||
  fail "configuring the example hosts failed: $out"
out=$(cmake --build "$tmp/example" 2>&1) || fail "building the example hosts failed: $out"
listed=$("$tmp/example/list_items" de)
for line in 'device:       Velqor / 40 / V1.05.0x' 'device_status label (de): Gerätestatus' ': 363 variable, 17 command, '; do
  grep -qF "$line" <<<"$listed" || fail "list_items printed no '$line': $listed"
done
# The method run against the simulated device: a prompt answered by the
# script, texts in German, codes by name; exactly what writing-a-host.md shows.
ran=$("$tmp/example/run_method" de) || fail "run_method failed: $ran"
shown=$(sed -n '/^`run_method de` prints:$/,/^What it takes/p' docs/writing-a-host.md | sed -n 's/^    //p')
[ "$ran" = "$shown" ] || fail "run_method de printed, unlike writing-a-host.md:
$ran"

# The same through pkg-config: the block of docs/writing-a-host.md as it is
# written, with this prefix.
docdir="$prefix/share/doc/zeb-velqor40"
block=$(sed -n '/^<!-- scripts\/check-install.sh runs this block/,/^```$/p' "$docdir/docs/writing-a-host.md" |
  sed '1,2d;$d' | sed "s|^prefix=/usr |prefix='$prefix' |")
case "$block" in *"prefix='$prefix'"*) ;; *) fail "writing-a-host.md: no pkg-config block to run" ;; esac
ran=$(cd "$tmp" && bash -euo pipefail -c "$block") || fail "the pkg-config block of writing-a-host.md failed"
grep -q 'device_status label' <<<"$ran" || fail "the example built by writing-a-host.md's pkg-config block printed: $ran"

# Every document that the installed README and documents link to.
for doc in "$docdir"/README.md "$docdir"/docs/*.md; do
  for link in $(grep -o '](\([^)#]*\))' "$doc" | sed 's/^](//;s/)$//' | grep -v '://'); do
    [ -e "$(dirname "$doc")/$link" ] || fail "${doc#"$docdir"/} links to $link, which is not installed"
  done
done

# Bash completion from the installed tree, where bash-completion is there.
if [ -f /usr/share/bash-completion/bash_completion ]; then
  completed=$(PATH="$prefix/bin:$PATH" XDG_DATA_DIRS="$prefix/share" bash -c '
    . /usr/share/bash-completion/bash_completion
    _completion_loader ddhost
    COMP_WORDS=(ddhost ab); COMP_CWORD=1; COMP_LINE="ddhost ab"; COMP_POINT=${#COMP_LINE}
    _ddhost ddhost ab ddhost
    echo "${COMPREPLY[*]}"')
  [ "$completed" = about ] || fail "bash does not complete 'ddhost ab' to 'about' (got '$completed')"
fi

# The installed tree finds its own parts after a move.
mv "$prefix" "$tmp/moved"
ZEB_REGISTRY="$tmp/moved-registry.json" "$tmp/moved/bin/ddhost" register >/dev/null
ZEB_REGISTRY="$tmp/moved-registry.json" "$tmp/moved/bin/ddhost" export --empty >/dev/null

# The Debian packages: the runtime package pulls no development package and
# is small (its programs stripped, their debug information in the -dbgsym
# package); host authors' files are in the -dev package.
rm -rf "$build/package"/*.deb "$build/package"/*.ddeb
(cd "$build" && cpack -G DEB >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
runtime="$build/package/zeb-velqor40_${version}_amd64.deb"
dev="$build/package/zeb-velqor40-dev_${version}_amd64.deb"
dbgsym="$build/package/zeb-velqor40-dbgsym_${version}_amd64.ddeb"
for f in "$runtime" "$dev" "$dbgsym"; do [ -f "$f" ] || fail "cpack made no $f"; done

pulls=$(for field in Pre-Depends Depends Recommends; do dpkg-deb -f "$runtime" "$field"; done)
case "$pulls" in *-dev*) fail "the runtime package pulls a development package: $pulls" ;; esac
case "$pulls" in *libpng*) ;; *) fail "the runtime package does not depend on libpng: $pulls" ;; esac
size=$(dpkg-deb -f "$runtime" Installed-Size)
[ "$size" -lt 10240 ] || fail "the runtime package installs as $size KiB (10 MiB at most)"
if dpkg-deb -c "$runtime" | grep -E '\.(a|h|pc)$|/cmake/'; then fail "the runtime package holds host authors' files (above)"; fi
mkdir "$tmp/runtime"
dpkg-deb -x "$runtime" "$tmp/runtime"
for f in "$tmp/runtime/usr/bin/ddhost" "$tmp"/runtime/usr/lib/*/libzebrt.so "$tmp"/runtime/usr/lib/*/zeb/servers/*.so.*; do
  file -L "$f" | grep -q ', stripped' || fail "not stripped: ${f#"$tmp"/runtime}"
done
debug_files=$(dpkg-deb -c "$dbgsym")
grep -q '/usr/lib/debug/.build-id/.*\.debug$' <<<"$debug_files" || fail "the -dbgsym package holds no debug files"

depends=$(dpkg-deb -f "$dev" Depends)
for d in "zeb-velqor40 (= $version)" nlohmann-json3-dev; do
  case "$depends" in *"$d"*) ;; *) fail "the -dev package does not depend on $d: $depends" ;; esac
done
echo "install, example host and packages: ok (runtime package $size KiB installed; $build/package/)"
