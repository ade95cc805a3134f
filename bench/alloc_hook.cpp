/*
 * Each operator new defined here goes through note(), which takes a backtrace if this thread is
 * counting and walks outward, past the hook's own frames, to the first address outside the
 * recorded runtime ranges. locateComponent() has to run first, since it fills those ranges and the
 * component's, and measures how many frames to skip. These are plain globals shared by the
 * threads, while the counting switch, the counter and the reentry guard are per thread. Memory
 * comes from malloc or aligned_alloc, so each operator delete is just free.
 */
#include "bench/alloc_hook.h"

#include <execinfo.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace zeb::bench {

namespace {

struct Range {
    std::uintptr_t lo = 0, hi = 0;
    bool holds(std::uintptr_t a) const { return a >= lo && a < hi; }
};

Range component;
Range runtimes[8];
int runtimeCount = 0;

// Frames of the hook itself, above the caller of operator new (found by
// calibrate()).
int hookFrames = -1;
void* calibrationFrames[24];
int calibrationDepth = 0;
bool calibrating = false;

thread_local bool counting = false;
thread_local bool inHook = false;
thread_local std::uint64_t counted = 0;

Range rangeOf(dl_phdr_info* info) {
    // Starts inverted so that the first loadable segment sets both ends; with none, the range
    // holds no address. Segments at offsets 0 to 0x1000 and 0x2000 to 0x2800 on base 0x70000 give
    // 0x70000 up to 0x72800, gap included.
    Range r{UINTPTR_MAX, 0};
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        if (p.p_type != PT_LOAD) continue;
        std::uintptr_t lo = info->dlpi_addr + p.p_vaddr;
        if (lo < r.lo) r.lo = lo;
        if (lo + p.p_memsz > r.hi) r.hi = lo + p.p_memsz;
    }
    return r;
}

int visit(dl_phdr_info* info, std::size_t, void*) {
    const char* name = info->dlpi_name ? info->dlpi_name : "";
    if (std::strstr(name, "libZEBTVS_H7E2A0401")) component = rangeOf(info);
    const bool runtime = std::strstr(name, "libstdc++") || std::strstr(name, "libc.so") ||
                         std::strstr(name, "libgcc_s") || std::strstr(name, "libm.so");
    if (runtime && runtimeCount < 8) runtimes[runtimeCount++] = rangeOf(info);
    // Zero lets dl_iterate_phdr go on to the next object.
    return 0;
}

bool inRuntime(std::uintptr_t a) {
    for (int i = 0; i < runtimeCount; ++i)
        if (runtimes[i].holds(a)) return true;
    return false;
}

// Whether the allocation being made comes from the component's own code.
[[gnu::noinline]] bool fromComponent() {
    void* frames[24];
    const int n = backtrace(frames, 24);
    if (calibrating) {
        std::memcpy(calibrationFrames, frames, sizeof frames);
        calibrationDepth = n;
        return false;
    }
    for (int i = hookFrames; i < n; ++i) {
        auto a = reinterpret_cast<std::uintptr_t>(frames[i]);
        // A std::string growing in the component shows libstdc++ frames first; skipping them lets
        // its real caller decide.
        if (inRuntime(a)) continue;
        return component.holds(a);
    }
    return false;
}

[[gnu::noinline]] void note() {
    // Without inHook, an operator new reached while the backtrace is taken would recurse into this
    // function.
    if ((!counting && !calibrating) || inHook) return;
    inHook = true;
    if (fromComponent()) ++counted;
    inHook = false;
}

[[gnu::noinline]] void* allocate(std::size_t size) {
    note();
    // malloc(0) may return null, which would be mistaken for exhausted memory.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void* allocateAligned(std::size_t size, std::align_val_t align) {
    note();
    const auto a = static_cast<std::size_t>(align);
    // The size is rounded up to a multiple of the alignment: 20 bytes at 16 become 32.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

// One allocation from a known place: the first frame inside this function is
// the caller of operator new.
[[gnu::noinline]] void calibrate() {
    calibrating = true;
    // The volatile pointer keeps the compiler from removing the new and delete pair.
    int* volatile p = new int(1);
    delete p;
    calibrating = false;
    const auto start = reinterpret_cast<std::uintptr_t>(&calibrate);
    for (int i = 0; i < calibrationDepth; ++i) {
        const auto a = reinterpret_cast<std::uintptr_t>(calibrationFrames[i]);
        // A return address lies past the function's entry, hence the strict lower bound. If each
        // call keeps its frame, fromComponent, note, allocate and operator new take indices 0 to 3
        // and this function gives 4.
        if (a > start && a < start + 512) {
            hookFrames = i;
            return;
        }
    }
}

}  // namespace

bool locateComponent() {
    component = Range{};
    runtimeCount = 0;
    dl_iterate_phdr(visit, nullptr);
    void* warm[2];
    backtrace(warm, 2);  // loads the unwinder before anything is counted
    calibrate();
    // hookFrames stays negative if calibration has never found its frame.
    return component.hi != 0 && hookFrames >= 0;
}

void startCounting() {
    counted = 0;
    counting = true;
}

std::uint64_t stopCounting() {
    counting = false;
    return counted;
}

}  // namespace zeb::bench

[[gnu::noinline]] void* operator new(std::size_t size) { return zeb::bench::allocate(size); }
[[gnu::noinline]] void* operator new[](std::size_t size) { return zeb::bench::allocate(size); }
[[gnu::noinline]] void* operator new(std::size_t size, std::align_val_t a) {
    return zeb::bench::allocateAligned(size, a);
}
[[gnu::noinline]] void* operator new[](std::size_t size, std::align_val_t a) {
    return zeb::bench::allocateAligned(size, a);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return zeb::bench::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return zeb::bench::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
