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
#include <unordered_map>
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

// Registrations are made per apartment (the registering thread): a class
// registered in one apartment is not created in another.
struct ClassKey {
    std::thread::id apartment;
    Guid clsid;
    bool operator==(const ClassKey&) const = default;
};

// By class alone: a process has few apartments, and the key's comparison
// tells them apart.
struct ClassKeyHash {
    std::size_t operator()(const ClassKey& k) const noexcept {
        static_assert(sizeof(Guid) == 2 * sizeof(std::uint64_t));
        std::uint64_t words[2];
        std::memcpy(words, &k.clsid, sizeof words);
        return static_cast<std::size_t>((words[0] * 0x9E3779B97F4A7C15ULL) ^ words[1]);
    }
};

struct Registration {
    std::uint32_t cookie;
    IClassFactory* factory;
};

// Found by class for every object created, by cookie when revoked. The
// newest registration of a class in an apartment is the one in effect.
struct ClassTable {
    std::unordered_map<ClassKey, std::vector<Registration>, ClassKeyHash> byClass;  // oldest first
    std::unordered_map<std::uint32_t, ClassKey> byCookie;
};

std::mutex gClassesLock;
std::uint32_t gNextCookie = 0;
// Never destroyed: a host may revoke its registrations from its own static
// destructors, which can run after this table's would have.
ClassTable& classes() {
    static auto* table = new ClassTable();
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

// Made on every call into the kernel: keeps the texts' storage.
void RtClearErrorInfo() {
    tError.set = false;
    tError.code = S_OK;
    tError.source.clear();
    tError.description.clear();
}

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
    auto& table = classes();
    std::uint32_t next = gNextCookie + 1;
    if (next == 0) ++next;  // 0 is never a cookie
    const ClassKey key{std::this_thread::get_id(), clsid};
    try {
        auto& stack = table.byClass[key];
        stack.push_back({next, factory});
        try {
            table.byCookie.emplace(next, key);
        } catch (...) {
            stack.pop_back();
            if (stack.empty()) table.byClass.erase(key);
            throw;
        }
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    gNextCookie = next;
    factory->AddRef();
    *cookie = next;
    return S_OK;
}

HRESULT RtRevokeClassObject(std::uint32_t cookie) {
    IClassFactory* factory = nullptr;
    {
        std::lock_guard lock(gClassesLock);
        auto& table = classes();
        auto at = table.byCookie.find(cookie);
        if (at == table.byCookie.end()) return S_FALSE;
        auto cls = table.byClass.find(at->second);
        auto& stack = cls->second;
        for (auto it = stack.begin(); it != stack.end(); ++it) {
            if (it->cookie == cookie) {
                factory = it->factory;
                stack.erase(it);
                break;
            }
        }
        if (stack.empty()) table.byClass.erase(cls);
        table.byCookie.erase(at);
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
        if (auto it = table.byClass.find(ClassKey{apartment, clsid}); it != table.byClass.end()) {
            factory = it->second.back().factory;
            factory->AddRef();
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
