// The class objects a host offers on Windows: the system's own registration
// of class objects (CoRegisterClassObject), so that the component's
// CoCreateInstance (RtCreateInstance) is served the host's objects. Linked
// into ddhost.exe only; the component offers no classes of its own this way.
#include "kernel/platform.h"
// The system's headers after the contract's: their macros replace nothing of ours.
#include <windows.h>
// after windows.h
#include <objbase.h>

extern "C" {

zeb::HRESULT RtRegisterClassObject(const zeb::Guid& clsid, zeb::IClassFactory* factory, std::uint32_t* cookie) {
    DWORD registered = 0;
    const HRESULT hr = CoRegisterClassObject(reinterpret_cast<const GUID&>(clsid), reinterpret_cast<IUnknown*>(factory),
                                             CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &registered);
    if (SUCCEEDED(hr)) *cookie = registered;
    return hr;
}

zeb::HRESULT RtRevokeClassObject(std::uint32_t cookie) { return CoRevokeClassObject(cookie); }
}
