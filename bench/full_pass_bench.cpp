// A full export against its floor, and the component's own allocations.
//
//   FullPass/Component/<state>  every request of a full export (the attributes
//                               of every item of every kind, the validity of
//                               every variable and every method), through the
//                               component
//   FullPass/Replay/<state>     the very same kernel calls, recorded from that
//                               pass and replayed on a fresh kernel without
//                               the component: the kernel's own work that the
//                               answers cause. PENDING: waits for the reference
//                               kernel's recording and replay of calls; until
//                               then it reports itself skipped, and the figures
//                               show the full-pass ratio as null
//   Allocations/<state>         one pass, counting the heap allocations that
//                               the component's own code makes in each request
//                               (alloc_hook.h); counters: the most in one
//                               request, the total, the requests
//
// <state> is the empty kernel or the built-in default device.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "bench/alloc_hook.h"
#include "bench/loaded.h"

using namespace zeb;
using namespace zeb::bench;

namespace {

void componentPass(benchmark::State& state, State which) {
    Loaded l(which);
    const std::vector<Request> pass = fullPass(l.kernel());
    for (const Request& r : pass) run(l.kernel(), r);  // handlers bound, caches warm
    for (auto _ : state)
        for (const Request& r : pass) benchmark::DoNotOptimize(run(l.kernel(), r).hr);
    state.counters["requests"] = static_cast<double>(pass.size());
}

void allocations(benchmark::State& state, State which) {
    Loaded l(which);
    if (!locateComponent()) {
        state.SkipWithError("the component library is not loaded");
        return;
    }
    const std::vector<Request> pass = fullPass(l.kernel());
    for (const Request& r : pass) run(l.kernel(), r);  // first-use work is not per request
    std::uint64_t most = 0, total = 0;
    const Request* worst = nullptr;
    for (auto _ : state) {
        most = total = 0;
        for (const Request& r : pass) {
            startCounting();
            ref::Outcome o = run(l.kernel(), r);
            const std::uint64_t n = stopCounting();
            benchmark::DoNotOptimize(o.hr);
            total += n;
            if (n > most) {
                most = n;
                worst = &r;
            }
        }
    }
    state.counters["max_per_request"] = static_cast<double>(most);
    state.counters["total"] = static_cast<double>(total);
    state.counters["requests"] = static_cast<double>(pass.size());
    if (worst) state.SetLabel("most in " + worst->name);
}

void replayPass(benchmark::State& state, State) {
    state.SkipWithError("pending: needs the reference kernel's recording and replay of calls");
    for (auto _ : state) {
    }
}

BENCHMARK_CAPTURE(replayPass, empty, State::Empty)->Name("FullPass/Replay/empty")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(replayPass, default, State::Default)->Name("FullPass/Replay/default")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(componentPass, empty, State::Empty)->Name("FullPass/Component/empty")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(componentPass, default, State::Default)->Name("FullPass/Component/default")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(allocations, empty, State::Empty)->Name("Allocations/empty")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(allocations, default, State::Default)->Name("Allocations/default")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
