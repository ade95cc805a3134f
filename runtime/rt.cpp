// Texts, variants, per-thread error information and the process's table of
// class objects.
#include "runtime/rt.h"

#include "runtime/guard.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

using namespace zeb;

namespace {

// A text is stored as [uint32 length][bytes][0].
struct StrHeader {
    std::uint32_t size;
};

}  // namespace

extern "C" {

BStr RtStrAlloc(const char* data, std::uint32_t size) {
    auto* block = static_cast<char*>(std::malloc(sizeof(StrHeader) + size + 1));
    if (!block) return nullptr;
    reinterpret_cast<StrHeader*>(block)->size = size;
    char* text = block + sizeof(StrHeader);
    if (size) std::memcpy(text, data, size);
    text[size] = '\0';
    return text;
}

void RtStrFree(BStr s) {
    if (s) std::free(s - sizeof(StrHeader));
}

std::uint32_t RtStrLen(BStr s) { return s ? reinterpret_cast<const StrHeader*>(s - sizeof(StrHeader))->size : 0; }

void RtVariantInit(Variant* v) { std::memset(static_cast<void*>(v), 0, sizeof(Variant)); }

void RtVariantClear(Variant* v) {
    if (!v) return;
    if (v->vt == VT_BSTR) RtStrFree(v->bstrVal);
    if (v->vt == VT_UNKNOWN && v->punkVal) v->punkVal->Release();
    RtVariantInit(v);
}

HRESULT RtVariantCopy(Variant* dst, const Variant* src) {
    if (!dst || !src) return E_POINTER;
    if (dst == src) return S_OK;
    Variant copy = *src;
    if (src->vt == VT_BSTR) {
        copy.bstrVal = RtStrAlloc(src->bstrVal, RtStrLen(src->bstrVal));
        if (!copy.bstrVal && src->bstrVal) return E_OUTOFMEMORY;
    } else if (src->vt == VT_UNKNOWN && src->punkVal) {
        src->punkVal->AddRef();
    }
    RtVariantClear(dst);
    *dst = copy;
    return S_OK;
}

}  // extern "C"

namespace {

struct ErrorSlot {
    bool set = false;
    HRESULT code = S_OK;
    std::string source;
    std::string description;
};

thread_local ErrorSlot tError;

// One registration: its apartment (the registering thread) and class.
struct ClassEntry {
    std::uint32_t cookie;
    std::thread::id apartment;
    Guid clsid;
    IClassFactory* factory;
};

std::mutex gClassesLock;
std::uint32_t gNextCookie = 0;
// In registration order; lookups search from the newest. Never destroyed: a
// host may revoke its registrations from its own static destructors, which
// can run after this table's would have.
std::vector<ClassEntry>& classes() {
    static auto* table = new std::vector<ClassEntry>();
    return *table;
}

}  // namespace

extern "C" {

void RtSetErrorInfo(HRESULT code, Str source, Str description) {
    try {
        tError.set = true;
        tError.code = code;
        // A text without bytes but with a length is kept as no text.
        tError.source.assign(textOf(source).value_or(std::string_view()));
        tError.description.assign(textOf(description).value_or(std::string_view()));
    } catch (...) {
        tError.set = false;
    }
}

void RtClearErrorInfo() { tError = ErrorSlot{}; }

HRESULT RtTakeErrorInfo(ErrorDetail* out) {
    if (!out) return E_POINTER;
    *out = ErrorDetail{S_OK, nullptr, nullptr};
    if (!tError.set) return S_FALSE;
    out->code = tError.code;
    out->source = RtStrAlloc(tError.source.data(), static_cast<std::uint32_t>(tError.source.size()));
    out->description = RtStrAlloc(tError.description.data(), static_cast<std::uint32_t>(tError.description.size()));
    tError.set = false;
    return S_OK;
}

HRESULT RtRegisterClassObject(const Guid& clsid, IClassFactory* factory, std::uint32_t* cookie) {
    if (!factory || !cookie) return E_POINTER;
    *cookie = 0;
    std::lock_guard lock(gClassesLock);
    try {
        auto& table = classes();
        if (++gNextCookie == 0) ++gNextCookie;  // 0 is never a cookie
        table.push_back({gNextCookie, std::this_thread::get_id(), clsid, factory});
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    factory->AddRef();
    *cookie = gNextCookie;
    return S_OK;
}

HRESULT RtRevokeClassObject(std::uint32_t cookie) {
    IClassFactory* factory = nullptr;
    {
        std::lock_guard lock(gClassesLock);
        auto& table = classes();
        for (auto it = table.begin(); it != table.end(); ++it) {
            if (it->cookie == cookie) {
                factory = it->factory;
                table.erase(it);
                break;
            }
        }
    }
    if (!factory) return S_FALSE;
    factory->Release();
    return S_OK;
}

HRESULT RtCreateInstance(const Guid& clsid, const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    IClassFactory* factory = nullptr;
    {
        const auto apartment = std::this_thread::get_id();
        std::lock_guard lock(gClassesLock);
        auto& table = classes();
        for (auto it = table.rbegin(); it != table.rend(); ++it) {
            if (it->apartment == apartment && it->clsid == clsid) {
                factory = it->factory;
                factory->AddRef();
                break;
            }
        }
    }
    if (!factory) {
        static constexpr char kSource[] = "RtCreateInstance";
        static constexpr char kText[] = "class not registered in this thread's apartment";
        RtSetErrorInfo(REGDB_E_CLASSNOTREG, Str{kSource, sizeof kSource - 1}, Str{kText, sizeof kText - 1});
        return REGDB_E_CLASSNOTREG;
    }
    HRESULT hr = factory->CreateInstance(nullptr, iid, out);
    factory->Release();
    return hr;
}

}  // extern "C"
