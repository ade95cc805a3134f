#!/usr/bin/env python3
"""Reads Google Benchmark's JSON output of zeb_bench and prints the figures:
a table of medians and ratios, then one JSON line with the tracked ratios."""
import json
import statistics
import subprocess
import sys


REAL_TIME = ("HartIp", "Echo")


def medians(doc):
    """name -> (time in ns, counters), the median over repetitions: cpu time,
    or real time for figures that wait on another process or thread."""
    runs = {}
    for b in doc["benchmarks"]:
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue
        name = b.get("run_name", b["name"])
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        key = "real_time" if name.startswith(REAL_TIME) else "cpu_time"
        runs.setdefault(name, []).append((b[key] * scale, b))
    out = {}
    for name, rs in runs.items():
        t = statistics.median(r[0] for r in rs)
        out[name] = (t, rs[-1][1])
    return out


def ratio(a, b):
    return round(a / b, 2) if a is not None and b else None


def fmt_time(ns):
    if ns is None:
        return "-"
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def sizes(library):
    try:
        text = subprocess.run(["size", library], capture_output=True, text=True, check=True).stdout
        t, d, b = text.splitlines()[1].split()[:3]
        return int(t), int(d), int(b)
    except (OSError, subprocess.CalledProcessError, IndexError, ValueError):
        return None


def load_writes(library):
    """(relative relocations, bytes of .data.rel.ro) of the library, by readelf:
    what the loader writes into the library's pages when it loads it."""
    try:
        rel = subprocess.run(["readelf", "-r", "-W", library], capture_output=True, text=True, check=True).stdout
        sec = subprocess.run(["readelf", "-S", "-W", library], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    relative = 0
    for line in rel.splitlines():
        words = line.split()
        if len(words) == 2 and words[1] == "offsets" and words[0].isdigit():
            relative += int(words[0])  # packed relative relocations (.relr.dyn)
        elif "_RELATIVE" in line:
            relative += 1
    rel_ro = 0
    for line in sec.splitlines():
        words = line.replace("[ ", "[").split()
        if len(words) > 5 and words[1] == ".data.rel.ro":
            rel_ro = int(words[5], 16)
    return relative, rel_ro


def main():
    doc = json.load(open(sys.argv[1]))
    library = sys.argv[2] if len(sys.argv) > 2 else None
    m = medians(doc)
    t = {k: v[0] for k, v in m.items()}

    def time(name):
        return t.get(name)

    rows = []
    lookup_vs_linear = []
    lookup_vs_compare = []
    compare = time("CompareOneName")
    for name in sorted(k for k in t if k.startswith("Lookup/")):
        rest = name[len("Lookup/"):]
        linear = time("Linear/" + rest)
        r1 = ratio(linear, t[name])
        r2 = ratio(t[name], compare)
        if r1 is not None:
            lookup_vs_linear.append(r1)
        if r2 is not None:
            lookup_vs_compare.append(r2)
        rows.append((rest, fmt_time(t[name]), fmt_time(linear), r1, r2))

    print("Name dispatch (median cpu time per lookup)")
    print(f"  one name comparison: {fmt_time(compare)}")
    print(f"  {'table/case':30} {'lookup':>10} {'linear':>10} {'linear/lookup':>14} {'lookup/compare':>15}")
    for rest, a, b, r1, r2 in rows:
        print(f"  {rest:30} {a:>10} {b:>10} {str(r1):>14} {str(r2):>15}")
    last = ratio(time("Linear/VarAttrs/last"), time("Lookup/VarAttrs/last"))
    print(f"  linear scan / lookup, last variable: {last} (target >= 10)")
    print()

    def counter(name, key):
        e = m.get(name)
        return e[1].get(key) if e else None

    def against_floor(component, replay, what, width):
        """The ratio of a benchmark to the replay of its kernel calls, printed with the calls replayed."""
        c = time(component)
        r = time(replay)
        calls = counter(replay, "calls")
        replayed = f", {int(calls)} calls replayed" if calls else ""
        print(f"  {what:{width}} component {fmt_time(c):>10}  replay {fmt_time(r):>10}  ratio {ratio(c, r)}"
              f" (target <= 1.25){replayed}")
        return ratio(c, r)

    print("Full pass of an export against the replay of its kernel calls")
    full = {state: against_floor(f"FullPass/Component/{state}", f"FullPass/Replay/{state}", state, 8) for state in ("empty", "default")}
    print()

    print("An edit and a method run as ddhost makes them against the replay of their kernel calls")
    host = {
        "edit_vs_floor": against_floor("Edit/Component", "Edit/Replay", "edit CURROUTPASSIGN 5", 22),
        "method_run_vs_floor": against_floor("MethodRun/Component", "MethodRun/Replay", "run SetOpMode", 22),
    }
    print()

    floor = time("Startup/Floor")
    startup = ratio(time("Startup/Component"), floor)
    print("Start-up (load, classes, every Init...) against the 491 registrations made directly")
    def faults(name):
        n = counter(name, "page_faults")
        return f"{n:.0f} page faults" if n is not None else "-"

    print(f"  component {fmt_time(time('Startup/Component')):>10} ({faults('Startup/Component')})"
          f"  floor {fmt_time(floor):>10} ({faults('Startup/Floor')})  ratio {startup} (target <= 1.5)")
    writes = load_writes(library) if library else None
    if writes:
        print(f"  the library's relative relocations: {writes[0]}, .data.rel.ro: {writes[1]} bytes"
              " (target under 8192)")
    print(f"  of which loading the library and creating its classes: {fmt_time(time('Startup/Load'))}"
          f" ({faults('Startup/Load')}), ratio {ratio(time('Startup/Load'), floor)}")
    print("  the same when the file is read and digested:")
    for name, what in (("Startup/Load/Digested", "a registry entry without the file's identity"),
                       ("Startup/Load/ByPath", "by the library's path")):
        print(f"    {what:52} {fmt_time(time(name)):>10}  ratio {ratio(time(name), floor)}")
    print("  its parts alone:")
    for name, what in (("Startup/Part/Digest", "the SHA-256 of the whole file"),
                       ("Startup/Part/Check", "the check of its structure"),
                       ("Startup/Part/Classes", "the two classes, the library loaded"),
                       ("Startup/Part/Init", "every Init..., the library loaded and used before")):
        print(f"    {what:52} {fmt_time(time(name)):>10}  ratio {ratio(time(name), floor)}")
    print("  dlopen alone, against the floor:")
    for lib, what in (("Component", "the component"), ("Empty", "an empty library linked the same way"),
                      ("PointerTables", "the same with 6914 table entries holding a pointer"),
                      ("OffsetTables", "the same with an offset in place of each pointer")):
        name = f"Startup/Dlopen/{lib}"
        print(f"    {what:52} {fmt_time(time(name)):>10}  ratio {ratio(time(name), floor)}  {faults(name)}")
    print()

    most = None
    print("Heap allocations by the component's own code")
    for state in ("empty", "default"):
        e = next((v for k, v in m.items() if k.split("/iterations:")[0] == f"Allocations/{state}"), None)
        if not e:
            continue
        c = e[1]
        n = int(c.get("max_per_request", 0))
        most = n if most is None else max(most, n)
        print(f"  {state:8} most in one request {n}, total {int(c.get('total', 0))} over "
              f"{int(c.get('requests', 0))} requests {e[1].get('label', '')}".rstrip())
    s = sizes(library) if library else None
    if s:
        print(f"  library: text {s[0]} bytes, data {s[1]} bytes, bss {s[2]} bytes")
    print()

    hartip = {}
    if any(k.startswith("HartIp") for k in t):
        print("HART-IP through ddhost serve on loopback against a bare echo of the same sizes (real time)")
        for transport in ("tcp", "udp"):
            worst = None
            for command in ("cmd2", "cmd174"):
                h = time(f"HartIp/{transport}/{command}/real_time")
                e = time(f"Echo/{transport}/{command}/real_time")
                r = ratio(h, e)
                worst = r if worst is None or (r is not None and r > worst) else worst
                print(f"  {transport} {command:7} hart-ip {fmt_time(h):>10}  echo {fmt_time(e):>10}  ratio {r}")
            hartip[f"hartip_vs_echo_{transport}"] = worst
        print("  (target <= 1.5, the larger of the two commands)")
        for n in (1, 8, 64):
            e = m.get(f"HartIpClients/{n}/real_time")
            rate = e[1].get("items_per_second") if e else None
            hartip[f"hartip_requests_per_s_{n}"] = round(rate) if rate else None
            print(f"  command 2 from {n:2} clients at once: {round(rate) if rate else '-'} requests/s")
        e = next((v for k, v in m.items() if k.startswith("HartIpIdleSession")), None)
        per = round(e[1].get("bytes_per_session", 0)) if e else None
        hartip["hartip_bytes_per_idle_session"] = per
        print(f"  server memory per idle session: {per} bytes (resident size over 1000 sessions)")
        print()

    figures = {
        "lookup_vs_linear_min": min(lookup_vs_linear) if lookup_vs_linear else None,
        "lookup_vs_compare_max": max(lookup_vs_compare) if lookup_vs_compare else None,
        "full_pass_vs_floor": full,
        **host,
        "startup_vs_floor": startup,
        "relocations": writes[0] if writes else None,
        "data_rel_ro_bytes": writes[1] if writes else None,
        "allocations_per_request_max": most,
        **hartip,
    }
    print(json.dumps(figures))


if __name__ == "__main__":
    main()
