// Cost of answering the kernel's requests: name dispatch alone, typical
// items of each kind, and one request for every item of the description.
#include <benchmark/benchmark.h>

#include "refkernel/kernel.h"
#include "shell/data_model.h"
#include "shell/dispatch.h"

using namespace zeb;

namespace {

// A kernel with the model created directly by newDataModel and its items registered. The kernel is
// declared first, so it is destroyed last and outlives the model pointer.
struct Loaded {
    ref::ReferenceKernel kernel;
    Ptr<IDDDataModel> model = shell::newDataModel();
    Loaded() {
        kernel.attach(model.get());
        kernel.registerAll();
        // Both values are in place before loadVariables runs; varIdx11 is also measured below.
        kernel.values().set("CURROUTPASSIGN", Var::i2(2));
        kernel.values().set("varIdx11", Var::i2(1646));
        kernel.loadVariables();
    }
};

void BM_DispatchLookup(benchmark::State& state) {
    const shell::Table& t = shell::table(shell::Aspect::VarAttrs);
    const char* names[] = {"company_identification_code", "SENSCORIOLISPARAC5ORIG", "__ZEB__InterfaceVersion", "Tag"};
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask cycles through the four names: i = 3 picks the last, i = 4 the first again. It
        // relies on the count being a power of two, so another name needs another way to wrap.
        benchmark::DoNotOptimize(t.find(names[i++ & 3]));
    }
}
BENCHMARK(BM_DispatchLookup);

// Each benchmark makes its own kernel: only one reference kernel at a time
// registers its classes.
void BM_Request(benchmark::State& state, std::int32_t kind, const char* name) {
    // Built before the loop, so setup stays out of the timing.
    Loaded l;
    for (auto _ : state) {
        ref::Outcome o = l.kernel.computeAttrs(kind, name);
        benchmark::DoNotOptimize(o.hr);
    }
}
// The second argument labels the case in the report; those after it are passed to BM_Request.
BENCHMARK_CAPTURE(BM_Request, device_status, kKindVariable, "device_status");
BENCHMARK_CAPTURE(BM_Request, private_label_distributor, kKindVariable, "private_label_distributor");
BENCHMARK_CAPTURE(BM_Request, varIdx11, kKindVariable, "varIdx11");
BENCHMARK_CAPTURE(BM_Request, write_member_of_array, kKindCommand, "write_member_of_array");
BENCHMARK_CAPTURE(BM_Request, read_pv_current_and_percent_range, kKindCommand, "read_pv_current_and_percent_range");
BENCHMARK_CAPTURE(BM_Request, arrVarParams1SubIdx1, kKindArray, "arrVarParams1SubIdx1");
BENCHMARK_CAPTURE(BM_Request, SYSUNITTEMPERATURE_Refresh, kKindRelation, "SYSUNITTEMPERATURE_Refresh");

void BM_EveryItemOnce(benchmark::State& state) {
    Loaded l;
    std::vector<std::pair<std::int32_t, std::string>> items;
    // Kinds and names are copied out first, so the timed loop walks a plain vector.
    for (auto& [key, item] : l.kernel.items().items()) items.emplace_back(key.kind, key.name);
    for (auto _ : state) {
        for (auto& [kind, name] : items) benchmark::DoNotOptimize(l.kernel.computeAttrs(kind, name).hr);
    }
    // One iteration is a pass over all items: 10 iterations over 491 items count as 4910.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * items.size()));
}
BENCHMARK(BM_EveryItemOnce)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it must stay outside the unnamed namespace.
BENCHMARK_MAIN();
