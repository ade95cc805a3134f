// Start-up against its floor.
//
//   Startup/Component  loading the library through the runtime, creating its
//                      two classes and running every Init… member on a fresh
//                      kernel; the library is unloaded between iterations
//   Startup/Load       only loading the library and creating its two classes
//                      (the part of Startup/Component before any Init…)
//   Startup/Floor      the same 491 registrations made directly on a fresh
//                      kernel: the same kernel objects created and handed
//                      over with the same calls, without the component
#include <benchmark/benchmark.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "ddhost/host.h"
#include "kernel/impl.h"
#include "refkernel/kernel.h"
#include "runtime/registry.h"
#include "shell/names.h"

using namespace zeb;

namespace {

template <class I>
Ptr<I> instance(const std::string& library, const Guid& clsid) {
    Ptr<IClassFactory> factory;
    ck(RtGetClassObjectFromLibrary(str(library), clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.put())));
    Ptr<I> out;
    ck(factory->CreateInstance(nullptr, iidOf<I>(), reinterpret_cast<void**>(out.put())));
    return out;
}

void componentStartup(benchmark::State& state) {
    const std::string library = ddhost::defaultComponentPath().string();
    for (auto _ : state) {
        state.PauseTiming();
        auto kernel = std::make_unique<ref::ReferenceKernel>();
        state.ResumeTiming();
        Ptr<IKernelInformation> info = instance<IKernelInformation>(library, CLSID_KernelInformation);
        Ptr<IDDDataModel> model = instance<IDDDataModel>(library, CLSID_DDDataModel);
        kernel->attach(model.get());
        kernel->registerAll();
        state.PauseTiming();
        info.reset();
        model.reset();
        kernel.reset();
        RtFreeUnusedLibraries();
        state.ResumeTiming();
    }
}

void loadOnly(benchmark::State& state) {
    const std::string library = ddhost::defaultComponentPath().string();
    for (auto _ : state) {
        Ptr<IKernelInformation> info = instance<IKernelInformation>(library, CLSID_KernelInformation);
        Ptr<IDDDataModel> model = instance<IDDDataModel>(library, CLSID_DDDataModel);
        state.PauseTiming();
        info.reset();
        model.reset();
        RtFreeUnusedLibraries();
        state.ResumeTiming();
    }
}

// One kind's registrations, call for call as the component makes them.
template <class I>
void registerDirectly(IDDModelHost* model, std::span<const std::string_view> names, std::int32_t kind,
                      IDDItemRefList* list) {
    Ptr<IDDItemTable> items;
    for (std::string_view name : names) {
        Ptr<I> obj = create<I>();
        Ptr<IDDItemRef> ref = create<IDDItemRef>();
        ck(ref->Init(str(name), kind));
        if (list) {
            std::int32_t position = 0, position2 = 0;
            ck(list->Add(ref.get(), &position, &position2));
        }
        ck(obj->putref_Ref(ref.get()));
        Ptr<IDDItem> item;
        ck(obj->get_Item(item.put()));
        ck(model->get_Items(items.put()));
        ck(items->Add(item.get()));
    }
}

void floorStartup(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto kernel = std::make_unique<ref::ReferenceKernel>();
        IDDModelHost* h = kernel->host();
        IDDItemRefList* commands = &kernel->commandList();
        IDDItemRefList* relations = &kernel->relationList();
        state.ResumeTiming();
        registerDirectly<IDDVariable>(h, shell::variableNames(), kKindVariable, nullptr);
        registerDirectly<IDDHartCommand>(h, shell::commandNames(), kKindCommand, commands);
        registerDirectly<IDDItemCollection>(h, shell::collectionNames(), kKindCollection, nullptr);
        registerDirectly<IDDMenu>(h, shell::menuNames(), kKindMenu, nullptr);
        registerDirectly<IDDMethod>(h, shell::methodNames(), kKindMethod, nullptr);
        registerDirectly<IDDRefreshRelation>(h, shell::relationNames(), kKindRelation, relations);
        registerDirectly<IDDItemArray>(h, shell::arrayNames(), kKindArray, nullptr);
        state.PauseTiming();
        if (kernel->items().items().size() != 491) state.SkipWithError("the floor did not register 491 items");
        kernel.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(componentStartup)->Name("Startup/Component")->Unit(benchmark::kMicrosecond);
BENCHMARK(loadOnly)->Name("Startup/Load")->Unit(benchmark::kMicrosecond);
BENCHMARK(floorStartup)->Name("Startup/Floor")->Unit(benchmark::kMicrosecond);

}  // namespace
