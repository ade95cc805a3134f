#!/usr/bin/env bash
# The component for Windows: builds the 32-bit and the 64-bit DLL (presets
# windows-i686, windows-x86_64), checks both without running them
# (scripts/check-windows-dll.py: machine, exports, resources, version record;
# the icons against the Linux build's when build/default has one), then runs
# the 64-bit one under wine64 in a prefix of its own under the build folder:
# regsvr32, the registry entries, the host (host_check.exe: both classes by
# programmatic identifier, identity, version record, icons), regsvr32 /u and
# that no entry is left; then a registration failing part way
# (registration_check.exe). Every wine step is bounded in time. This machine's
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
