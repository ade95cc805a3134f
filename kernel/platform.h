// What the contract needs from the platform: texts, variants, error
// information and the creation of the kernel's objects. Declared here,
// implemented by the platform's side of the seam: the component runtime
// (runtime/, libzebrt) on Linux, the system itself (platform/win/) on
// Windows. Texts given as UTF-8 are converted here, once, to the platform's
// text type.
#pragma once

#include "kernel/abi.h"

#if defined(ZEB_BUILDING_RUNTIME)
#define ZEB_RT_API ZEB_EXPORT
#else
#define ZEB_RT_API
#endif

namespace zeb {

// Error information that travels beside a failed result code.
struct ErrorDetail {
    HRESULT code;
    BStr source;
    BStr description;
};

}  // namespace zeb

extern "C" {

// Texts. RtStrAlloc takes UTF-8; RtStrLen counts the text's units.
ZEB_RT_API zeb::BStr RtStrAlloc(const char* data, std::uint32_t size);
ZEB_RT_API void RtStrFree(zeb::BStr s);
ZEB_RT_API std::uint32_t RtStrLen(zeb::BStr s);

// Variants.
ZEB_RT_API void RtVariantInit(zeb::Variant* v);
ZEB_RT_API void RtVariantClear(zeb::Variant* v);
ZEB_RT_API zeb::HRESULT RtVariantCopy(zeb::Variant* dst, const zeb::Variant* src);

// Error information of the calling thread: the failing side sets it before
// it returns a failure; the caller takes it (and with it ownership).
ZEB_RT_API void RtSetErrorInfo(zeb::HRESULT code, zeb::Utf8 source, zeb::Utf8 description);
ZEB_RT_API void RtClearErrorInfo();
// Returns S_FALSE and leaves *out zeroed when no information is set. The
// code is the one the information was set with, or 0 where the platform
// cannot know it (on Windows, information that another module set: the
// system's error object carries no code); such information belongs to the
// failed call that the caller is checking.
ZEB_RT_API zeb::HRESULT RtTakeErrorInfo(zeb::ErrorDetail* out);

// Creates an object of one of the kernel's classes in the calling thread's
// apartment. REGDB_E_CLASSNOTREG when the apartment offers no such class.
ZEB_RT_API zeb::HRESULT RtCreateInstance(const zeb::Guid& clsid, const zeb::Guid& iid, void** out);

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

#if defined(_WIN32)
// Windows: a BSTR of UTF-16 units, and UTF-16 to UTF-8 (the bytes needed,
// written when they fit into capacity).
zeb::BStr RtStrAllocUnits(const wchar_t* data, std::uint32_t size);
std::uint32_t RtStrToUtf8(const wchar_t* data, std::uint32_t size, char* out, std::uint32_t capacity);
#endif
}
