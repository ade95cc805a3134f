// Loading the component's classes through the registry of in-process
// servers: the class factory of a programmatic identifier, then an object.
#pragma once

#include "kernel/com.h"
#include "runtime/registry.h"

namespace example {

inline zeb::Ptr<zeb::IClassFactory> factoryOf(const char* progId) {
    zeb::Guid clsid{};
    zeb::ck(RtCLSIDFromProgID(zeb::str(progId), &clsid));
    zeb::Ptr<zeb::IClassFactory> factory;
    zeb::ck(RtGetClassObject(clsid, zeb::IID_IClassFactory, reinterpret_cast<void**>(factory.put())));
    return factory;
}

template <class I>
zeb::Ptr<I> create(const char* progId, const zeb::Guid& iid) {
    zeb::Ptr<I> object;
    zeb::ck(factoryOf(progId)->CreateInstance(nullptr, iid, reinterpret_cast<void**>(object.put())));
    return object;
}

}  // namespace example
