// An edit and a method run as `ddhost edit` and `ddhost run` make them,
// against their floor.
//
//   Edit/Component        CURROUTPASSIGN to 5 on the default device: the
//                         reference kernel with the component, the simulated
//                         device and the brief transcript that `ddhost edit`
//                         shows (written nowhere)
//   Edit/Replay           the very same kernel calls, recorded from that edit
//                         and replayed on a fresh kernel without the
//                         component; method bodies run with a link of their own
//                         to a simulated device and a brief transcript, so that
//                         the kernel's exchanges are part of the floor as well
//   MethodRun/Component   SetOpMode on the default device, as `ddhost run` makes it
//   MethodRun/Replay      its kernel calls replayed the same way
//
// The kernel's values, the device and the link are made afresh outside the
// timing for each repetition. The replays count the calls replayed (equal to
// those recorded, or the benchmark fails).
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

#include "bench/loaded.h"
#include "refkernel/edit.h"
#include "refkernel/recording.h"
#include "refkernel/user.h"

using namespace zeb;
using namespace zeb::bench;

namespace {

using Action = std::function<void(ref::ReferenceKernel&, const ref::RunOptions&)>;

void editOnce(ref::ReferenceKernel& kernel, const ref::RunOptions& options) {
    benchmark::DoNotOptimize(ref::editVariable(kernel, "CURROUTPASSIGN", "5", options).completed);
}

void runOnce(ref::ReferenceKernel& kernel, const ref::RunOptions& options) {
    ref::RunResult r = ref::runMethod(kernel, "SetOpMode", options);
    if (failed(r.hr)) throw r.error;
}

// A device, its link and a user for one edit or run, as ddhost makes them.
struct Bench {
    device::Device device;
    ref::Transcript transcript{nullptr, false};
    ref::DeviceLink link;
    ref::ScriptedUser user;
    ref::RunOptions options;
    Bench(ref::ReferenceKernel& kernel, const device::Description& description, const ref::ValueMap& values)
        : device(description, imageOf(values)), link(kernel, device, &transcript) {
        link.setUser(&user);
        options.user = &user;
        options.link = &link;
        options.transcript = &transcript;
    }
    static device::Image imageOf(const ref::ValueMap& values) {
        device::Image image;
        for (const auto& [name, value] : values)
            if (!value.isEmpty()) image[name] = value;
        return image;
    }
};

void setValues(ref::ReferenceKernel& kernel, const ref::ValueMap& values) {
    kernel.values().clear();
    for (const auto& [name, value] : values) kernel.values().set(name, value);
    kernel.messages().clear();
}

void component(benchmark::State& state, const Action& action) {
    Loaded l(State::Default);
    ref::ReferenceKernel& kernel = l.kernel();
    const ref::ValueMap values = kernel.values().all();
    const device::Description description = ref::describeDevice(kernel);
    {
        Bench warm(kernel, description, values);  // handlers bound, caches warm
        action(kernel, warm.options);
    }
    for (auto _ : state) {
        state.PauseTiming();
        setValues(kernel, values);
        auto b = std::make_unique<Bench>(kernel, description, values);
        state.ResumeTiming();
        action(kernel, b->options);
        state.PauseTiming();
        b.reset();
        state.ResumeTiming();
    }
}

// The action as the kernel's calls record it, with what a fresh kernel needs
// before it can replay it.
struct Recorded {
    ref::ValueMap values;
    device::Description description;
    ref::Recording setup, action;
};

std::unique_ptr<Recorded> record(const Action& action) {
    auto out = std::make_unique<Recorded>();
    {
        Loaded l(State::Default);
        out->values = l.kernel().values().all();
        out->description = ref::describeDevice(l.kernel());
    }
    ref::ReferenceKernel k;
    attachComponent(k);
    out->setup.capture(k);
    k.registerAll();
    setValues(k, out->values);
    k.loadVariables();
    out->setup.stop();
    {
        Bench warm(k, out->description, out->values);  // as in the component's timing: a warm one
        action(k, warm.options);
    }
    setValues(k, out->values);
    Bench b(k, out->description, out->values);
    out->action.capture(k);
    action(k, b.options);
    out->action.stop();
    return out;
}

void replay(benchmark::State& state, const Action& action) {
    std::unique_ptr<Recorded> rec = record(action);
    ref::ReplayCheck check;
    for (auto _ : state) {
        state.PauseTiming();
        auto k = std::make_unique<ref::ReferenceKernel>();
        setValues(*k, rec->values);
        check = {};
        rec->setup.replay(*k, &check);
        if (check.calls != rec->setup.calls() || check.differing != 0) {
            state.SkipWithError("the registration did not replay call for call");
            break;
        }
        auto b = std::make_unique<Bench>(*k, rec->description, rec->values);
        check = {};
        state.ResumeTiming();
        rec->action.replay(
            *k, [](ref::Outcome& o) { benchmark::DoNotOptimize(o.hr); }, &check, &b->options);
        state.PauseTiming();
        b.reset();
        k.reset();
        state.ResumeTiming();
        if (check.calls != rec->action.calls()) {
            state.SkipWithError(("replayed " + std::to_string(check.calls) + " of " +
                                 std::to_string(rec->action.calls()) + " recorded calls")
                                    .c_str());
            break;
        }
    }
    state.counters["calls"] = static_cast<double>(check.calls);
    state.counters["differing"] = static_cast<double>(check.differing);
    state.counters["requests"] = static_cast<double>(rec->action.requests());
}

BENCHMARK_CAPTURE(component, edit, Action(editOnce))->Name("Edit/Component")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(replay, edit, Action(editOnce))->Name("Edit/Replay")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(component, run, Action(runOnce))->Name("MethodRun/Component")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(replay, run, Action(runOnce))->Name("MethodRun/Replay")->Unit(benchmark::kMillisecond);

}  // namespace
