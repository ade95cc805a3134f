// The component runtime: the services that the operating system gives an
// in-process server and its host. Kernel and component both link this one
// library, so a text or an error that one side makes the other can free or read.
#pragma once

#include "kernel/abi.h"

#if defined(ZEB_BUILDING_RUNTIME)
#define ZEB_RT_API ZEB_EXPORT
#else
#define ZEB_RT_API
#endif

namespace zeb {

// Creates one instance of a class; the host creates a fresh object each call.
struct IClassFactory : IUnknown {
    virtual HRESULT ZEB_CALL CreateInstance(IUnknown* outer, const Guid& iid, void** out) noexcept = 0;
    virtual HRESULT ZEB_CALL LockServer(Bool16 lock) noexcept = 0;
};
inline constexpr Guid IID_IClassFactory = makeGuid(0x01, 0x01);

// Error information that travels beside a failed result code.
struct ErrorDetail {
    HRESULT code;
    BStr source;
    BStr description;
};

}  // namespace zeb

extern "C" {

// Texts.
ZEB_RT_API zeb::BStr RtStrAlloc(const char* data, std::uint32_t size);
ZEB_RT_API void RtStrFree(zeb::BStr s);
ZEB_RT_API std::uint32_t RtStrLen(zeb::BStr s);

// Variants.
ZEB_RT_API void RtVariantInit(zeb::Variant* v);
ZEB_RT_API void RtVariantClear(zeb::Variant* v);
ZEB_RT_API zeb::HRESULT RtVariantCopy(zeb::Variant* dst, const zeb::Variant* src);

// Error information of the calling thread: the failing side sets it before
// it returns a failure; the caller takes it (and with it ownership).
ZEB_RT_API void RtSetErrorInfo(zeb::HRESULT code, zeb::Str source, zeb::Str description);
ZEB_RT_API void RtClearErrorInfo();
// Returns S_FALSE and leaves *out zeroed when no information is set.
ZEB_RT_API zeb::HRESULT RtTakeErrorInfo(zeb::ErrorDetail* out);

// Class objects that a running process offers (the kernel registers the
// classes of its object model here before it loads a component).
//
// A registration belongs to the apartment of the thread that makes it: the
// kernel's classes are apartment-threaded, so a process may hold several
// kernels, each on its own thread with its own objects. RtCreateInstance
// serves a class from the calling thread's registrations, the newest first;
// revoking one (by its cookie, from any thread) brings back the one before
// and disturbs no other.
ZEB_RT_API zeb::HRESULT RtRegisterClassObject(const zeb::Guid& clsid, zeb::IClassFactory* factory,
                                              std::uint32_t* cookie);
// S_OK, or S_FALSE when no registration has this cookie (any more).
ZEB_RT_API zeb::HRESULT RtRevokeClassObject(std::uint32_t cookie);
// REGDB_E_CLASSNOTREG when the calling thread's apartment has no
// registration of the class.
ZEB_RT_API zeb::HRESULT RtCreateInstance(const zeb::Guid& clsid, const zeb::Guid& iid, void** out);
}
