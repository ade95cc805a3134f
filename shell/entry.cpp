// The library's entry points: the class factories of its two classes, the
// unload query and self-registration. Nothing else is exported.
#include "kernel/impl.h"
#include "shell/data_model.h"
#include "shell/kernel_information.h"
#include "shell/module.h"
#include "shell/registration.h"

namespace zeb::shell {

namespace {

template <class Make>
class Factory final : public Object<Factory<Make>, IClassFactory> {
public:
    HRESULT ZEB_CALL CreateInstance(IUnknown* outer, const Guid& iid, void** out) noexcept override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return guarded([&] {
            auto obj = Make{}();
            ck(obj->QueryInterface(iid, out));
        });
    }
    HRESULT ZEB_CALL LockServer(Bool16 lock) noexcept override {
        if (lock)
            ++serverLocks();
        else if (serverLocks() > 0)
            --serverLocks();
        return S_OK;
    }

private:
    LiveObject live_;
};

struct MakeDataModel {
    Ptr<IDDDataModel> operator()() const { return newDataModel(); }
};
struct MakeKernelInformation {
    Ptr<IKernelInformation> operator()() const { return newKernelInformation(); }
};

}  // namespace

}  // namespace zeb::shell

using namespace zeb;

extern "C" ZEB_EXPORT HRESULT DllGetClassObject(const Guid& clsid, const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return guarded([&] {
        Ptr<IClassFactory> factory;
        if (clsid == CLSID_DDDataModel)
            factory = makeObject<shell::Factory<shell::MakeDataModel>>().as<IClassFactory>();
        else if (clsid == CLSID_KernelInformation)
            factory = makeObject<shell::Factory<shell::MakeKernelInformation>>().as<IClassFactory>();
        else
            throw ComError{CLASS_E_CLASSNOTAVAILABLE, "DllGetClassObject", "this library has no such class"};
        ck(factory->QueryInterface(iid, out));
    });
}

extern "C" ZEB_EXPORT HRESULT DllCanUnloadNow() {
    return shell::liveObjects() == 0 && shell::serverLocks() == 0 ? S_OK : S_FALSE;
}

extern "C" ZEB_EXPORT HRESULT DllRegisterServer() { return shell::registerServer(); }

extern "C" ZEB_EXPORT HRESULT DllUnregisterServer() { return shell::unregisterServer(); }
