// A library for the start-up benchmark to load beside the component, built
// the way the component is: the four entry points and no classes, plus (when
// ZEB_TABLE_ENTRIES is not 0) constant tables of about the size of the
// component's description, each entry with a pointer (ZEB_TABLE_POINTERS: a
// relocation that the loader applies at load, as in the description's
// tables) or an offset in its place (nothing to apply).
#include <array>
#include <cstdint>

#include "kernel/com.h"
#include "runtime/guard.h"

#ifndef ZEB_TABLE_ENTRIES
#define ZEB_TABLE_ENTRIES 0
#endif

using namespace zeb;

namespace {

#if ZEB_TABLE_ENTRIES > 0
struct Entry {
#if ZEB_TABLE_POINTERS
    const char* text;
#else
    std::uint64_t text;
#endif
    std::uint32_t values[7];
};

// In both forms: the offsets point into it as the pointers do.
[[gnu::used]] constexpr char kTexts[] = "texts of a table";

constexpr std::array<Entry, ZEB_TABLE_ENTRIES> tables() {
    std::array<Entry, ZEB_TABLE_ENTRIES> out{};
    for (std::uint32_t i = 0; i < ZEB_TABLE_ENTRIES; ++i) {
#if ZEB_TABLE_POINTERS
        out[i].text = kTexts + i % 16;
#else
        out[i].text = i % 16;
#endif
        out[i].values[0] = i;
    }
    return out;
}

[[gnu::used]] constexpr std::array<Entry, ZEB_TABLE_ENTRIES> kTables = tables();
#endif

}  // namespace

extern "C" ZEB_EXPORT HRESULT DllGetClassObject(const Guid&, const Guid&, void** out) {
    if (out) *out = nullptr;
    return publish(ComError{CLASS_E_CLASSNOTAVAILABLE, "DllGetClassObject", "this library has no classes"});
}

extern "C" ZEB_EXPORT HRESULT DllCanUnloadNow() { return S_OK; }
extern "C" ZEB_EXPORT HRESULT DllRegisterServer() { return S_OK; }
extern "C" ZEB_EXPORT HRESULT DllUnregisterServer() { return S_OK; }
