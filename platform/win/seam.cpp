// The platform's side of the contract on Windows: texts are BSTRs, variants
// are the system's VARIANTs, error information is the system's, and the
// kernel's objects come from the classes that the kernel registered in its
// apartment (CoCreateInstance). The contract's types have the system's binary
// layout; the checks below hold it to that.
#include <cstddef>
#include <cstring>

#include "kernel/platform.h"
// The system's headers after the contract's: their macros (S_OK, …) replace
// nothing of ours.
#include <windows.h>
// after windows.h
#include <oaidl.h>
#include <objbase.h>
#include <oleauto.h>

static_assert(sizeof(zeb::Variant) == sizeof(VARIANT));
static_assert(offsetof(zeb::Variant, lVal) == offsetof(VARIANT, lVal));
static_assert(offsetof(zeb::Variant, bstrVal) == offsetof(VARIANT, bstrVal));
static_assert(sizeof(zeb::Guid) == sizeof(GUID));
static_assert(sizeof(zeb::HRESULT) == sizeof(HRESULT));
static_assert(sizeof(zeb::TextUnit) == sizeof(OLECHAR));

namespace {

VARIANT* sys(zeb::Variant* v) { return reinterpret_cast<VARIANT*>(v); }
const GUID& sys(const zeb::Guid& g) { return reinterpret_cast<const GUID&>(g); }

// The error information this module's thread set last, and its code: the
// system's error object carries no code. A reference is held, so that the
// object's address names it until it is replaced; information that another
// module set (the component's, read by the host, or the host's, read by the
// component) has no code here.
thread_local zeb::HRESULT tCode = 0;
thread_local IErrorInfo* tSet = nullptr;

void remember(IErrorInfo* info, zeb::HRESULT code) {
    if (info) info->AddRef();
    if (tSet) tSet->Release();
    tSet = info;
    tCode = code;
}

BSTR fromUtf8(const char* data, std::uint32_t size) {
    if (size == 0) return SysAllocStringLen(L"", 0);
    const int units = MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(size), nullptr, 0);
    if (units <= 0) return SysAllocStringLen(L"", 0);
    BSTR s = SysAllocStringLen(nullptr, static_cast<UINT>(units));
    if (s) MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(size), s, units);
    return s;
}

}  // namespace

extern "C" {

zeb::BStr RtStrAlloc(const char* data, std::uint32_t size) { return fromUtf8(data, size); }

zeb::BStr RtStrAllocUnits(const wchar_t* data, std::uint32_t size) {
    return SysAllocStringLen(data ? data : L"", data ? size : 0);
}

void RtStrFree(zeb::BStr s) { SysFreeString(s); }

std::uint32_t RtStrLen(zeb::BStr s) { return SysStringLen(s); }

std::uint32_t RtStrToUtf8(const wchar_t* data, std::uint32_t size, char* out, std::uint32_t capacity) {
    if (!data || size == 0) return 0;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, data, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return 0;
    if (static_cast<std::uint32_t>(bytes) <= capacity)
        WideCharToMultiByte(CP_UTF8, 0, data, static_cast<int>(size), out, bytes, nullptr, nullptr);
    return static_cast<std::uint32_t>(bytes);
}

void RtVariantInit(zeb::Variant* v) {
    std::memset(static_cast<void*>(v), 0, sizeof *v);
    VariantInit(sys(v));
}

void RtVariantClear(zeb::Variant* v) {
    VariantClear(sys(v));
    RtVariantInit(v);
}

zeb::HRESULT RtVariantCopy(zeb::Variant* dst, const zeb::Variant* src) {
    return VariantCopy(sys(dst), const_cast<VARIANT*>(reinterpret_cast<const VARIANT*>(src)));
}

void RtSetErrorInfo(zeb::HRESULT code, zeb::Utf8 source, zeb::Utf8 description) {
    remember(nullptr, 0);
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create))) return;
    BSTR src = fromUtf8(source.data, source.data ? source.size : 0);
    BSTR text = fromUtf8(description.data, description.data ? description.size : 0);
    create->SetSource(src);
    create->SetDescription(text);
    SysFreeString(src);
    SysFreeString(text);
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        SetErrorInfo(0, info);
        remember(info, code);
        info->Release();
    }
    create->Release();
}

void RtClearErrorInfo() {
    remember(nullptr, 0);
    SetErrorInfo(0, nullptr);
}

zeb::HRESULT RtTakeErrorInfo(zeb::ErrorDetail* out) {
    *out = zeb::ErrorDetail{0, nullptr, nullptr};
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return S_FALSE;
    out->code = info == tSet ? tCode : 0;
    remember(nullptr, 0);
    info->GetSource(&out->source);
    info->GetDescription(&out->description);
    info->Release();
    return S_OK;
}

zeb::HRESULT RtCreateInstance(const zeb::Guid& clsid, const zeb::Guid& iid, void** out) {
    const HRESULT hr = CoCreateInstance(sys(clsid), nullptr, CLSCTX_INPROC_SERVER, sys(iid), out);
    if (hr == REGDB_E_CLASSNOTREG) {
        static constexpr char kSource[] = "RtCreateInstance";
        static constexpr char kText[] = "class not registered in this thread's apartment";
        RtSetErrorInfo(hr, zeb::Utf8{kSource, sizeof kSource - 1}, zeb::Utf8{kText, sizeof kText - 1});
    }
    return hr;
}
}
