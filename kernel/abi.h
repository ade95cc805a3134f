// The binary contract between the kernel, the component and the platform.
//
// Everything that crosses a library boundary is declared here: result codes,
// identifiers, the reference-counted base interface, the class factory, texts
// and variants, each with the binary layout of the system's component model
// (COM) on every target: the same slots, the same calling convention
// (__stdcall on 32-bit Windows), the same sizes. On Windows a kernel built
// with the system's own headers and this component meet through exactly these
// types. No C++ exception and no standard-library type crosses the boundary.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define ZEB_CALL __stdcall
#define ZEB_EXPORT __declspec(dllexport)
#else
#define ZEB_CALL
#define ZEB_EXPORT __attribute__((visibility("default")))
#endif

namespace zeb {

using HRESULT = std::int32_t;

// On Windows the system's headers define these codes as macros with the same
// values; a file that includes them uses theirs.
#if !defined(S_OK)
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
#endif
// A reference that the kernel was asked to follow leads nowhere.
constexpr HRESULT ZEB_E_NOTFOUND = static_cast<HRESULT>(0x80070490u);
// The object is not set (a read through a reference that holds nothing).
constexpr HRESULT ZEB_E_NOOBJECT = static_cast<HRESULT>(0x800A005Bu);

constexpr bool failed(HRESULT hr) { return hr < 0; }
constexpr bool succeeded(HRESULT hr) { return hr >= 0; }

struct Guid {
    std::uint32_t d1;
    std::uint16_t d2;
    std::uint16_t d3;
    std::uint8_t d4[8];
};

constexpr bool operator==(const Guid& a, const Guid& b) {
    if (a.d1 != b.d1 || a.d2 != b.d2 || a.d3 != b.d3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.d4[i] != b.d4[i]) return false;
    return true;
}

// Identifiers of this project's own interfaces and classes share one stem;
// the last two bytes tell them apart (high byte: 0x01 interface, 0x02 kernel
// class, 0x03 component class).
constexpr Guid makeGuid(std::uint8_t family, std::uint8_t index) {
    return Guid{0x5A454254u, 0x4832u, 0x4A01u, {0x8E, 0x2A, 0x04, 0x01, 0xC0, 0x11, family, index}};
}

// Boolean as the kernel holds it: 16 bits, true is -1.
using Bool16 = std::int16_t;
constexpr Bool16 kTrue = -1;
constexpr Bool16 kFalse = 0;

// UTF-8 bytes, not owned, not necessarily terminated.
struct Utf8 {
    const char* data;
    std::uint32_t size;
};

#if defined(_WIN32)
// Texts cross as BSTRs: UTF-16 code units, the length kept in front of them,
// allocated and freed by the system (SysAllocStringLen, SysFreeString). A text
// passed into a call is the caller's BSTR; the callee copies what it keeps.
using TextUnit = wchar_t;
using Str = const TextUnit*;
#else
// A text passed into a call: UTF-8 bytes, not owned, not necessarily
// terminated. The callee copies what it keeps.
using TextUnit = char;
using Str = Utf8;
#endif

// A text returned from a call: allocated by the platform (RtStrAlloc), owned
// by the receiver, released with RtStrFree. The pointer addresses the text's
// units; the length is kept in front of them and a terminating zero follows
// them.
using BStr = TextUnit*;

struct IUnknown {
    virtual HRESULT ZEB_CALL QueryInterface(const Guid& iid, void** out) noexcept = 0;
    virtual std::uint32_t ZEB_CALL AddRef() noexcept = 0;
    virtual std::uint32_t ZEB_CALL Release() noexcept = 0;

protected:
    ~IUnknown() = default;
};

// COM's own identifiers of its two base interfaces.
inline constexpr Guid IID_IUnknown = {0x00000000u, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IClassFactory = {0x00000001u, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Creates one instance of a class; the host creates a fresh object each call.
// LockServer takes a 32-bit Boolean (non-zero locks).
struct IClassFactory : IUnknown {
    virtual HRESULT ZEB_CALL CreateInstance(IUnknown* outer, const Guid& iid, void** out) noexcept = 0;
    virtual HRESULT ZEB_CALL LockServer(std::int32_t lock) noexcept = 0;

protected:
    ~IClassFactory() = default;
};

enum VarType : std::uint16_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
};

// The widest member of a variant's value (a record); never used here.
struct VariantRecord {
    void* pvRecord;
    void* pRecInfo;
};

// A tagged value (COM's VARIANT). A VT_BSTR owns its text, a VT_UNKNOWN
// holds a reference; RtVariantClear releases either.
struct Variant {
    std::uint16_t vt;
    std::uint16_t reserved[3];
    union {
        std::uint8_t bVal;
        std::int16_t iVal;
        std::int32_t lVal;
        std::int64_t llVal;
        float fltVal;
        double dblVal;
        Bool16 boolVal;
        BStr bstrVal;
        IUnknown* punkVal;
        VariantRecord record;
    };
};

static_assert(sizeof(Guid) == 16);
static_assert(offsetof(Variant, lVal) == 8);
static_assert(sizeof(Variant) == (sizeof(void*) == 8 ? 24 : 16));

}  // namespace zeb
