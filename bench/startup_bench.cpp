// Start-up against its floor.
//
//   Startup/Component  loading the library through the runtime as a host
//                      does (its classes by identifier, through a registry
//                      where the library is registered), creating its two
//                      classes and running every Init… member on a fresh
//                      kernel; the library is unloaded between iterations,
//                      and the runtime forgets the registry it read, so that
//                      each iteration reads it once, as a new process does
//   Startup/Load       only loading the library and creating its two classes
//                      (the part of Startup/Component before any Init…)
//   Startup/Load/Digested  the same with a registry entry that records the
//                      digest without the file's identity (as entries of
//                      older registrations): the file is read and digested
//   Startup/Load/ByPath    the same by the library's path, without the
//                      registry (ddhost --component): digested too
//   Startup/Floor      the same 491 registrations made directly on a fresh
//                      kernel: the same kernel objects created and handed
//                      over with the same calls, without the component
//
// What loading alone costs, whatever the library: dlopen as the runtime opens
// a server library (symbols bound now, kept local; dlclose outside the
// timing, as unloading is outside Startup/Component's), of
//   Startup/Dlopen/Component      the component
//   Startup/Dlopen/Empty          a library linked as the component is, with
//                                 its entry points and nothing else
//   Startup/Dlopen/PointerTables  the same with constant tables of about the
//                                 description's size, a pointer in each of
//                                 their 6914 entries (one relocation each, as
//                                 many as the component has)
//   Startup/Dlopen/OffsetTables   the same tables with an offset in place of
//                                 each pointer
// (bench/libs/library.cpp). Counter of every start-up figure: the minor page
// faults per iteration in its timing (pages mapped in, or copied on their
// first write, such as the pages that the loader writes relocations into).
//
// The parts of loading through the runtime, each alone:
//   Startup/Part/Digest   the SHA-256 of the whole library file
//   Startup/Part/Check    the check of its structure before it is loaded
//   Startup/Part/Classes  the two class objects and instances, the library
//                         loaded already
//   Startup/Part/Init     every Init… member on a fresh kernel, the library
//                         loaded and used already (Startup/Component without
//                         the load, and without the library's first run)
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ddhost/host.h"
#include "kernel/impl.h"
#include "refkernel/kernel.h"
#include "runtime/registry.h"
#include "shell/names.h"

// The runtime keeps its file checks to itself (its library exports the
// contract only): the benchmark compiles its own copy of the two to time
// them alone.
#include "runtime/digest.cpp"
#include "runtime/library_check.cpp"

using namespace zeb;

namespace {

// Minor page faults of this thread so far.
long minorFaults() {
    rusage r{};
    getrusage(RUSAGE_THREAD, &r);
    return r.ru_minflt;
}

void countFaults(benchmark::State& state, long faults) {
    state.counters["page_faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

template <class I>
Ptr<I> instance(const std::string& library, const Guid& clsid) {
    Ptr<IClassFactory> factory;
    ck(RtGetClassObjectFromLibrary(str(library), clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.put())));
    Ptr<I> out;
    ck(factory->CreateInstance(nullptr, iidOf<I>(), reinterpret_cast<void**>(out.put())));
    return out;
}

template <class I>
Ptr<I> registeredInstance(const Guid& clsid) {
    Ptr<IClassFactory> factory;
    ck(RtGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.put())));
    Ptr<I> out;
    ck(factory->CreateInstance(nullptr, iidOf<I>(), reinterpret_cast<void**>(out.put())));
    return out;
}

// A registry of its own in a temporary folder, in use while it lives, with
// the component registered in it.
class Registered {
public:
    explicit Registered(bool withIdentity) {
        char folder[] = "/tmp/zeb-bench-XXXXXX";
        if (!::mkdtemp(folder)) throw std::runtime_error("cannot make a temporary folder");
        folder_ = folder;
        ck(RtRegSetLocation(str((folder_ / "registry.json").string())));
        HRESULT result = E_FAIL;
        Text written;
        ck(RtRegisterLibrary(str(ddhost::defaultComponentPath().string()), &result, written.put()));
        ck(result);
        if (!withIdentity)
            for (const Guid& clsid : {CLSID_KernelInformation, CLSID_DDDataModel}) dropIdentity(clsid);
        RtFreeUnusedLibraries();
    }
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;
    ~Registered() {
        RtRegSetLocation(str(""));
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    // Forgets what the runtime read of the registry, as a new process starts
    // without it: the next class found through it reads the file again.
    void forget() const { ck(RtRegSetLocation(str((folder_ / "registry.json").string()))); }

private:
    // The class's server entry rewritten with the path and digest only.
    static void dropIdentity(const Guid& clsid) {
        Text id, path, digest;
        ck(RtGuidToString(clsid, id.put()));
        const std::string key = "CLSID\\" + id.str() + "\\InprocServer32";
        ck(RtRegGetValue(str(key), str(""), path.put()));
        ck(RtRegGetValue(str(key), str("Sha256"), digest.put()));
        const std::string p = path.str(), d = digest.str();
        const RtRegOp ops[] = {{RT_REG_DELETE_TREE, str(key), str(""), str("")},
                               {RT_REG_SET_VALUE, str(key), str(""), str(p)},
                               {RT_REG_SET_VALUE, str(key), str("Sha256"), str(d)}};
        ck(RtRegApply(ops, 3));
    }
    std::filesystem::path folder_;
};

void componentStartup(benchmark::State& state) {
    Registered registry(true);
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto kernel = std::make_unique<ref::ReferenceKernel>();
        registry.forget();
        const long before = minorFaults();
        state.ResumeTiming();
        Ptr<IKernelInformation> info = registeredInstance<IKernelInformation>(CLSID_KernelInformation);
        Ptr<IDDDataModel> model = registeredInstance<IDDDataModel>(CLSID_DDDataModel);
        kernel->attach(model.get());
        kernel->registerAll();
        state.PauseTiming();
        faults += minorFaults() - before;
        info.reset();
        model.reset();
        kernel.reset();
        RtFreeUnusedLibraries();
        state.ResumeTiming();
    }
    countFaults(state, faults);
}

// How a load finds the library: through a registry entry with the file's
// identity, one without it, or by its path.
enum class Found { Registered, Digested, ByPath };

void loadOnly(benchmark::State& state, Found found) {
    const std::string library = ddhost::defaultComponentPath().string();
    std::optional<Registered> registry;
    if (found != Found::ByPath) registry.emplace(found == Found::Registered);
    long faults = 0;
    if (registry) registry->forget();
    for (auto _ : state) {
        const long before = minorFaults();
        Ptr<IKernelInformation> info;
        Ptr<IDDDataModel> model;
        if (found == Found::ByPath) {
            info = instance<IKernelInformation>(library, CLSID_KernelInformation);
            model = instance<IDDDataModel>(library, CLSID_DDDataModel);
        } else {
            info = registeredInstance<IKernelInformation>(CLSID_KernelInformation);
            model = registeredInstance<IDDDataModel>(CLSID_DDDataModel);
        }
        state.PauseTiming();
        faults += minorFaults() - before;
        info.reset();
        model.reset();
        RtFreeUnusedLibraries();
        if (registry) registry->forget();
        state.ResumeTiming();
    }
    countFaults(state, faults);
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

// The 491 registrations, out of line so that a profile can collect them alone.
[[gnu::noinline]] void registerFloor(ref::ReferenceKernel& kernel) {
    IDDModelHost* h = kernel.host();
    IDDItemRefList* commands = &kernel.commandList();
    IDDItemRefList* relations = &kernel.relationList();
    registerDirectly<IDDVariable>(h, shell::variableNames(), kKindVariable, nullptr);
    registerDirectly<IDDHartCommand>(h, shell::commandNames(), kKindCommand, commands);
    registerDirectly<IDDItemCollection>(h, shell::collectionNames(), kKindCollection, nullptr);
    registerDirectly<IDDMenu>(h, shell::menuNames(), kKindMenu, nullptr);
    registerDirectly<IDDMethod>(h, shell::methodNames(), kKindMethod, nullptr);
    registerDirectly<IDDRefreshRelation>(h, shell::relationNames(), kKindRelation, relations);
    registerDirectly<IDDItemArray>(h, shell::arrayNames(), kKindArray, nullptr);
}

void floorStartup(benchmark::State& state) {
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto kernel = std::make_unique<ref::ReferenceKernel>();
        const long before = minorFaults();
        state.ResumeTiming();
        registerFloor(*kernel);
        state.PauseTiming();
        faults += minorFaults() - before;
        if (kernel->items().items().size() != 491) state.SkipWithError("the floor did not register 491 items");
        kernel.reset();
        state.ResumeTiming();
    }
    countFaults(state, faults);
}

void dlopenOnly(benchmark::State& state, const char* file) {
    const std::filesystem::path dir = ddhost::defaultComponentPath().parent_path();
    const std::string library = file ? (dir / file).string() : ddhost::defaultComponentPath().string();
    RtFreeUnusedLibraries();  // the runtime lets go of the component, if another benchmark loaded it
    if (void* loaded = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
        dlclose(loaded);
        state.SkipWithError("the library is loaded already: dlopen would not load it");
        return;
    }
    long faults = 0;
    for (auto _ : state) {
        const long before = minorFaults();
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            state.SkipWithError(dlerror());
            break;
        }
        state.PauseTiming();
        faults += minorFaults() - before;
        dlclose(handle);
        state.ResumeTiming();
    }
    countFaults(state, faults);
}

// The component's file, open for reading.
class OpenFile {
public:
    OpenFile() : fd_(::open(ddhost::defaultComponentPath().c_str(), O_RDONLY | O_CLOEXEC)) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

void digestPart(benchmark::State& state) {
    OpenFile file;
    for (auto _ : state) {
        auto digest = rt::fileDigest(file.fd());
        if (!digest) state.SkipWithError("the library cannot be read");
        benchmark::DoNotOptimize(digest);
    }
}

void checkPart(benchmark::State& state) {
    OpenFile file;
    for (auto _ : state) {
        auto problem = rt::sharedLibraryProblem(file.fd());
        if (!problem.empty()) state.SkipWithError(problem.c_str());
        benchmark::DoNotOptimize(problem);
    }
}

void classesPart(benchmark::State& state) {
    const std::string library = ddhost::defaultComponentPath().string();
    // Held for the whole run: the library stays loaded.
    Ptr<IKernelInformation> kept = instance<IKernelInformation>(library, CLSID_KernelInformation);
    long faults = 0;
    for (auto _ : state) {
        const long before = minorFaults();
        Ptr<IKernelInformation> info = instance<IKernelInformation>(library, CLSID_KernelInformation);
        Ptr<IDDDataModel> model = instance<IDDDataModel>(library, CLSID_DDDataModel);
        state.PauseTiming();
        faults += minorFaults() - before;
        info.reset();
        model.reset();
        state.ResumeTiming();
    }
    countFaults(state, faults);
}

void initPart(benchmark::State& state) {
    const std::string library = ddhost::defaultComponentPath().string();
    // Held for the whole run: the library stays loaded.
    Ptr<IKernelInformation> kept = instance<IKernelInformation>(library, CLSID_KernelInformation);
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto kernel = std::make_unique<ref::ReferenceKernel>();
        Ptr<IDDDataModel> model = instance<IDDDataModel>(library, CLSID_DDDataModel);
        const long before = minorFaults();
        state.ResumeTiming();
        kernel->attach(model.get());
        kernel->registerAll();
        state.PauseTiming();
        faults += minorFaults() - before;
        model.reset();
        kernel.reset();
        state.ResumeTiming();
    }
    countFaults(state, faults);
}

BENCHMARK(componentStartup)->Name("Startup/Component")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(loadOnly, registered, Found::Registered)->Name("Startup/Load")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(loadOnly, digested, Found::Digested)->Name("Startup/Load/Digested")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(loadOnly, by_path, Found::ByPath)->Name("Startup/Load/ByPath")->Unit(benchmark::kMicrosecond);
BENCHMARK(digestPart)->Name("Startup/Part/Digest")->Unit(benchmark::kMicrosecond);
BENCHMARK(checkPart)->Name("Startup/Part/Check")->Unit(benchmark::kMicrosecond);
BENCHMARK(classesPart)->Name("Startup/Part/Classes")->Unit(benchmark::kMicrosecond);
BENCHMARK(initPart)->Name("Startup/Part/Init")->Unit(benchmark::kMicrosecond);
BENCHMARK(floorStartup)->Name("Startup/Floor")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(dlopenOnly, component, nullptr)->Name("Startup/Dlopen/Component")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(dlopenOnly, empty, "libzeb_bench_empty.so")
    ->Name("Startup/Dlopen/Empty")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(dlopenOnly, pointers, "libzeb_bench_pointer_tables.so")
    ->Name("Startup/Dlopen/PointerTables")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(dlopenOnly, offsets, "libzeb_bench_offset_tables.so")
    ->Name("Startup/Dlopen/OffsetTables")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
