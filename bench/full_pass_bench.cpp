// A full export against its floor, and the component's own allocations.
//
//   FullPass/Component/<state>  every request of a full export (the attributes
//                               of every item of every kind, the validity of
//                               every variable and every method), through the
//                               component
//   FullPass/Replay/<state>     the very same kernel calls, recorded from that
//                               pass and replayed on a fresh kernel without
//                               the component: the kernel's own work that the
//                               answers cause. The kernel is made, given the
//                               state's values and the replayed registration
//                               outside the timing; the replay of the pass and
//                               the release of its results are timed. Counters:
//                               the calls replayed (equal to those recorded, or
//                               the benchmark fails) and the requests
//   Allocations/<state>         one pass, counting the heap allocations that
//                               the component's own code makes in each request
//                               (alloc_hook.h); counters: the most in one
//                               request, the total, the requests
//
// <state> is the empty kernel or the built-in default device.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/alloc_hook.h"
#include "bench/loaded.h"
#include "refkernel/recording.h"

using namespace zeb;
using namespace zeb::bench;

namespace {

// The timed passes, out of line so that a profile can collect them alone
// (scripts/profile-full-pass.sh).
[[gnu::noinline]] void componentOnce(ref::ReferenceKernel& kernel, const std::vector<Request>& pass) {
    for (const Request& r : pass) benchmark::DoNotOptimize(run(kernel, r).hr);
}

// Each request's outcome is let go of as soon as it is there, as in the
// component's pass.
[[gnu::noinline]] void replayOnce(const ref::Recording& rec, ref::ReferenceKernel& kernel, ref::ReplayCheck& check) {
    rec.replay(
        kernel, [](ref::Outcome& o) { benchmark::DoNotOptimize(o.hr); }, &check);
}

void componentPass(benchmark::State& state, State which) {
    Loaded l(which);
    const std::vector<Request> pass = fullPass(l.kernel());
    for (const Request& r : pass) run(l.kernel(), r);  // handlers bound, caches warm
    for (auto _ : state) componentOnce(l.kernel(), pass);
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

// One pass of the component as the kernel's calls record it, with what a
// fresh kernel needs before it can replay the pass: the state's values and
// the record of the registration (and of the registered variables' loading).
struct Recorded {
    ref::Values values;
    ref::Recording setup, pass;
    std::size_t requests = 0;
};

std::unique_ptr<Recorded> record(State which) {
    auto out = std::make_unique<Recorded>();
    {
        Loaded l(which);
        out->values = l.kernel().values();
    }
    // A kernel of its own: capturing installs the layer, which the kernel of
    // the component's pass must not have.
    ref::ReferenceKernel k;
    attachComponent(k);
    out->setup.capture(k);
    k.registerAll();
    k.values() = out->values;
    k.loadVariables();
    out->setup.stop();
    // As in the component's pass: the pass that is recorded is a warm one.
    const std::vector<Request> pass = fullPass(k);
    for (const Request& r : pass) run(k, r);
    out->pass.capture(k);
    for (const Request& r : pass) run(k, r);
    out->pass.stop();
    out->requests = pass.size();
    return out;
}

// A kernel without the component, in the state the recorded pass began in.
std::unique_ptr<ref::ReferenceKernel> freshKernel(const Recorded& rec) {
    auto k = std::make_unique<ref::ReferenceKernel>();
    k->values() = rec.values;
    ref::ReplayCheck check;
    rec.setup.replay(*k, &check);
    if (check.calls != rec.setup.calls() || check.differing != 0) return nullptr;
    return k;
}

void replayPass(benchmark::State& state, State which) {
    std::unique_ptr<Recorded> rec = record(which);
    if (rec->pass.requests() != rec->requests) {
        state.SkipWithError("the record does not hold every request of the pass");
        return;
    }
    ref::ReplayCheck check;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ref::ReferenceKernel> k = freshKernel(*rec);
        if (!k) {
            state.SkipWithError("the registration did not replay call for call");
            break;
        }
        check = {};
        state.ResumeTiming();
        replayOnce(rec->pass, *k, check);
        state.PauseTiming();
        k.reset();
        state.ResumeTiming();
        if (check.calls != rec->pass.calls() || check.differing != 0) {
            state.SkipWithError(("replayed " + std::to_string(check.calls) + " of " +
                                 std::to_string(rec->pass.calls()) + " recorded calls, " +
                                 std::to_string(check.differing) + " with another result")
                                    .c_str());
            break;
        }
    }
    state.counters["calls"] = static_cast<double>(check.calls);
    state.counters["requests"] = static_cast<double>(rec->requests);
}

BENCHMARK_CAPTURE(replayPass, empty, State::Empty)->Name("FullPass/Replay/empty")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(replayPass, default, State::Default)->Name("FullPass/Replay/default")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(componentPass, empty, State::Empty)->Name("FullPass/Component/empty")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(componentPass, default, State::Default)
    ->Name("FullPass/Component/default")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(allocations, empty, State::Empty)
    ->Name("Allocations/empty")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(allocations, default, State::Default)
    ->Name("Allocations/default")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
