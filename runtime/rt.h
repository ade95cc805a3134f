// The component runtime: the services that the operating system gives an
// in-process server and its host. Kernel and component both link this one
// library, so a text or an error that one side makes the other can free or read.
#pragma once

#include "kernel/platform.h"

extern "C" {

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
// RtCreateInstance (kernel/platform.h) serves the calling thread's
// registrations.
}
