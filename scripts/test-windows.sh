#!/usr/bin/env bash
# The component for Windows: builds the 32-bit and the 64-bit DLL (presets
# windows-i686, windows-x86_64), checks both without running them
# (scripts/check-windows-dll.py: machine, exports, resources, version record;
# the icons against the Linux build's when build/default has one), then runs
# the 64-bit one under wine64 in a prefix of its own under the build folder:
# regsvr32, the registry entries, the host (host_check.exe: both classes by
# programmatic identifier, identity, version record, icons), regsvr32 /u and
# that no entry is left; then a registration failing part way
# (registration_check.exe). While the library is registered, ddhost.exe
# (preset windows-host) runs export, run and identity on it, compared with the
# Linux ddhost (build/default, built here if missing). Every wine step is bounded in time. This machine's
# kernel cannot run 32-bit programs, so the 32-bit DLL is checked statically.
set -euo pipefail
cd "$(dirname "$0")/.."
umask 022

for arch in i686 x86_64; do
  cmake --preset "windows-$arch" >/dev/null
  cmake --build --preset "windows-$arch"
done

linux_lib=()
if [ -e build/default/bin/libZEBTVS_H7E2A0401.so ]; then linux_lib=(build/default/bin/libZEBTVS_H7E2A0401.so); fi
/usr/bin/python3 scripts/check-windows-dll.py build/windows-i686/bin/ZEBTVS_H7E2A0401.dll i386 "${linux_lib[@]}"
/usr/bin/python3 scripts/check-windows-dll.py build/windows-x86_64/bin/ZEBTVS_H7E2A0401.dll amd64 "${linux_lib[@]}"

build=$(pwd)/build/windows-x86_64
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
if [ ! -e "$WINEPREFIX/system.reg" ]; then
  timeout 180 "$wine" wineboot -i >/dev/null 2>&1
fi
w() { timeout 60 "$wine" "$@"; }
dll="Z:${build//\//\\}\\bin\\ZEBTVS_H7E2A0401.dll"
keys=(
  'HKCR\CLSID\{5A454254-4832-4A01-8E2A-0401C0110301}'
  'HKCR\CLSID\{5A454254-4832-4A01-8E2A-0401C0110302}'
  'HKCR\ZEBTVS_H7E2A0401.KernelInformation'
  'HKCR\ZEBTVS_H7E2A0401.DDDataModel'
  'HKCR\TypeLib\{5A454254-4832-4A01-8E2A-0401C0110300}'
)
fail() { echo "test-windows: $*" >&2; w regsvr32 /s /u "$dll" >/dev/null 2>&1 || true; exit 1; }

w regsvr32 /s "$dll" || fail "regsvr32 failed"
for cls in 0301 0302; do
  out=$(w reg query "HKCR\\CLSID\\{5A454254-4832-4A01-8E2A-0401C011$cls}\\InprocServer32" 2>/dev/null | tr -d '\r')
  grep -qF "$dll" <<<"$out" || fail "class $cls: InprocServer32 is not the library's path"
  grep -qE 'ThreadingModel +REG_SZ +Apartment' <<<"$out" || fail "class $cls: not apartment-threaded"
done
for name in KernelInformation DDDataModel; do
  w reg query "HKCR\\ZEBTVS_H7E2A0401.$name\\CLSID" >/dev/null 2>&1 || fail "no programmatic identifier $name"
done
w reg query 'HKCR\TypeLib\{5A454254-4832-4A01-8E2A-0401C0110300}\1.0\0\win64' >/dev/null 2>&1 ||
  fail "type library not registered"
w "$build/bin/host_check.exe" "$dll" | tr -d '\r' || fail "host_check failed"

# ddhost.exe on the registered library, through COM only: its export, runs
# and identity equal the Linux ddhost's on the Linux build of the same
# description, apart from the library's path.
cmake --preset windows-host >/dev/null
cmake --build --preset windows-host
if [ ! -x build/default/bin/ddhost ] || [ ! -e build/default/bin/libZEBTVS_H7E2A0401.so ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target ddhost ZEBTVS_H7E2A0401
fi
linux_ddhost=$(pwd)/build/default/bin/ddhost
linux_so=$(pwd)/build/default/bin/libZEBTVS_H7E2A0401.so
win_ddhost=$(pwd)/build/windows-host/bin/ddhost.exe
cmp_dir=$build/ddhost-compare
rm -rf "$cmp_dir" && mkdir -p "$cmp_dir"
printf '{"CURROUTPASSIGN": 5, "tag": "FT-101", "HMISTATELOCKING": 2}\n' >"$cmp_dir/state.json"
# The library's path is the only line that differs; and the type library's
# imports, as identity prints them: on Windows the kernel's interfaces are in
# the component's own type library (widl takes them from the imported IDL),
# so only the standard library is imported from another.
pathless() {
  sed -E 's/^( *"server_path": ).*$/\1PATH/; s/^( *ServerPath: ).*$/\1PATH/; /^  Imports: ZEBHartComps$/d' "$1"
}
same() {
  local name=$1 linux_rc=0 win_rc=0
  shift
  (cd "$cmp_dir" && "$linux_ddhost" --component "$linux_so" "$@" >"$name.linux" 2>"$name.linux-err") || linux_rc=$?
  (cd "$cmp_dir" && w "$win_ddhost" "$@" >"$name.win" 2>"$name.win-err") || win_rc=$?
  [ "$linux_rc" = 0 ] && [ -s "$cmp_dir/$name.linux" ] || fail "ddhost $*: failed (exit $linux_rc)"
  [ "$win_rc" = 0 ] || fail "ddhost.exe $*: exit $win_rc: $(head -3 "$cmp_dir/$name.win-err")"
  cmp -s "$cmp_dir/$name.linux-err" "$cmp_dir/$name.win-err" || fail "ddhost.exe $*: its warnings differ from Linux"
  if ! diff <(pathless "$cmp_dir/$name.linux") <(pathless "$cmp_dir/$name.win") >"$cmp_dir/$name.diff"; then
    head -20 "$cmp_dir/$name.diff" >&2
    fail "ddhost.exe $*: differs from Linux (see $cmp_dir/$name.diff)"
  fi
  echo "ok   ddhost.exe $*"
}
same export export
same export-set export --set CURROUTPASSIGN=5 --set HMISTATELOCKING=2
same export-state export --state state.json
same export-names export --only variable,method --names
same run-setopmode run SetOpMode
same run-json run SetOpMode --format json --answer 1
same run-reset run __ZEB__ResetCCFMethod --verbose
# Status bytes of 0x80 and above (response code 200) reach the method as bytes.
same run-respond run SetOpMode --respond 174=200 --format json
same identity identity
# What ddhost.exe leaves to Linux fails with one line.
if out=$(w "$win_ddhost" serve 2>&1); then fail "ddhost.exe serve did not fail"; fi
[ "$(tr -d '\r' <<<"$out" | wc -l)" = 1 ] || fail "ddhost.exe serve: not one line: $out"
w regsvr32 /s /u "$dll" || fail "regsvr32 /u failed"
for k in "${keys[@]}"; do
  if w reg query "$k" >/dev/null 2>&1; then fail "left behind after regsvr32 /u: $k"; fi
done

# Registration failing part way: the test build of the library fails each of
# its registration's writes in turn; each failure is reported and leaves no
# entry, and a registration after them succeeds and is removed in full.
faults="Z:${build//\//\\}\\bin\\ZEBTVS_H7E2A0401_faults.dll"
w "$build/bin/registration_check.exe" "$faults" | tr -d '\r' || fail "registration_check failed"

echo "test-windows: both DLLs checked; the 64-bit one registered, hosted and unregistered under wine64"
