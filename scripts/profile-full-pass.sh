#!/bin/sh
# Counts the instructions of one full pass through the component and of one
# replay of its recorded kernel calls (callgrind, which counts the same on a
# loaded machine), and prints where they go: the component's library, the
# component runtime, the kernel, the replay's own machinery, the allocator,
# the C library and loader. Builds the release preset first, as bench.sh does.
#
#   scripts/profile-full-pass.sh            # the default device
#   scripts/profile-full-pass.sh empty
set -eu
cd "$(dirname "$0")/.."
state="${1:-default}"
launcher=""
if command -v ccache >/dev/null 2>&1; then
    launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
fi
# shellcheck disable=SC2086
cmake --preset release $launcher >/dev/null
cmake --build --preset release -j "${ZEB_JOBS:-2}" >build/release/build.log 2>&1 ||
    { cat build/release/build.log >&2; exit 1; }

out=build/release/profile
mkdir -p "$out"
for which in Component Replay; do
    # componentOnce / replayOnce: the timed part of each benchmark, one pass.
    fn="$(echo "$which" | cut -c1 | tr 'CR' 'cr')$(echo "$which" | cut -c2-)Once"
    valgrind --tool=callgrind --callgrind-out-file="$out/$which.out" --toggle-collect="*${fn}*" \
        build/release/bin/zeb_bench --benchmark_filter="^FullPass/$which/$state\$" \
        --benchmark_min_time=0.000001 >"$out/$which.log" 2>&1 ||
        { cat "$out/$which.log" >&2; exit 1; }
done
python3 - "$out/Component.out" "$out/Replay.out" <<'PY'
import collections, re, subprocess, sys

def groups(path):
    text = subprocess.run(["callgrind_annotate", "--threshold=100", path],
                          capture_output=True, text=True, check=True).stdout
    g = collections.Counter()
    for line in text.splitlines():
        m = re.match(r"\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+(.*)$", line)
        if not m or "PROGRAM TOTALS" in m.group(2):
            continue
        n, f = int(m.group(1).replace(",", "")), m.group(2)
        if "libZEBTVS" in f:
            k = "component (its library)"
        elif "libzebrt" in f:
            k = "component runtime"
        elif re.search(r"Replayer|replayCall|replayWith|ReplayModel|Recording::replay|::Replay::", f):
            k = "replay machinery"
        elif re.search(r"malloc|free|operator new|operator delete|allocate\(", f):
            k = "allocator"
        elif "libc.so" in f or "ld-linux" in f:
            k = "C library, loader"
        else:
            k = "kernel"
        g[k] += n
    return g

c, r = groups(sys.argv[1]), groups(sys.argv[2])
names = ["component (its library)", "component runtime", "kernel", "replay machinery", "allocator",
         "C library, loader"]
tc, tr = sum(c.values()), sum(r.values())
print(f"{'instructions':26} {'component pass':>18} {'replay':>18}")
for k in names:
    print(f"{k:26} {c[k]:>12,} {100 * c[k] / tc:4.1f}% {r[k]:>12,} {100 * r[k] / tr:4.1f}%")
print(f"{'total':26} {tc:>12,}       {tr:>12,}       ratio {tc / tr:.2f}")
PY
