// The library's entry points: the class factories of its two classes, the
// unload query and self-registration. Nothing else is exported.
#include "kernel/impl.h"
#include "shell/data_model.h"
#include "shell/kernel_information.h"
#include "shell/module.h"
#include "shell/registration.h"

namespace zeb::shell {

namespace {

// A factory counts as a live object itself, so a client that holds nothing else still keeps
// DllCanUnloadNow at S_FALSE. Make is a stateless type, created and called anew for each object.
template <class Make>
class Factory final : private LiveObject, public Object<Factory<Make>, IClassFactory> {
public:
    HRESULT ZEB_CALL CreateInstance(IUnknown* outer, const Guid& iid, void** out) noexcept override {
        return guarded("IClassFactory.CreateInstance", [&] {
            if (!out) throw ComError{E_POINTER, "", "no slot for the object"};
            *out = nullptr;
            if (outer) throw ComError{CLASS_E_NOAGGREGATION, "", "the classes of this library cannot be aggregated"};
            // obj holds a reference of its own until the block ends. When QueryInterface refuses
            // iid, that release is the last one and the new object goes away.
            auto obj = Make{}();
            ck(obj->QueryInterface(iid, out));
        });
    }
    // Any nonzero value takes a lock and zero gives one back; a surplus unlock leaves the count at
    // zero and still returns S_OK.
    HRESULT ZEB_CALL LockServer(std::int32_t lock) noexcept override {
        lockServer(lock != 0);
        return S_OK;
    }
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

extern "C" ZEB_EXPORT HRESULT ZEB_CALL DllGetClassObject(const Guid& clsid, const Guid& iid, void** out) {
    return guarded("DllGetClassObject", [&] {
        if (!out) throw ComError{E_POINTER, "", "no slot for the class object"};
        *out = nullptr;
        // The same ownership as in CreateInstance: the caller's reference comes from
        // QueryInterface, and this one ends with the block.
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

extern "C" ZEB_EXPORT HRESULT ZEB_CALL DllCanUnloadNow() {
    // Both counts must be zero: no objects but one lock still gives S_FALSE.
    return shell::liveObjects() == 0 && shell::serverLocks() == 0 ? S_OK : S_FALSE;
}

extern "C" ZEB_EXPORT HRESULT ZEB_CALL DllRegisterServer() { return shell::registerServer(); }

extern "C" ZEB_EXPORT HRESULT ZEB_CALL DllUnregisterServer() { return shell::unregisterServer(); }
