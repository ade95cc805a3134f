// The kernel's classes, registered with the runtime so that the component
// creates the kernel's objects.
#include "kernel/platform.h"
#include "refkernel/layer.h"
#include "refkernel/object_impl.h"

namespace zeb::ref {

using namespace detail;

// ---- class registration ------------------------------------------------------

namespace {

// Class object for one kernel class: the runtime asks it for instances, and each CreateInstance
// makes a new T. Out is set to null before anything can fail, so a caller that ignores the result
// does not read a stale pointer.
template <class T>
class Factory final : public Object<Factory<T>, IClassFactory> {
public:
    // The context is a plain pointer that the factory does not own, so it must outlive every call
    // that can reach the factory.
    Factory(Context* ctx, const Guid& clsid) : ctx_(ctx), clsid_(clsid) {}
    HRESULT ZEB_CALL CreateInstance(IUnknown* outer, const Guid& iid, void** out) noexcept override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return guarded([&] {
            // The context active on this thread goes before the one given at registration:
            // registered with A while an ActiveContext for B is in force, the object is made in B.
            Context* active = ActiveContext::current();
            Context* ctx = active ? active : ctx_;
            Ptr<T> obj = make<T>(ctx);
            // While a layer is installed, the component gets a proxy.
            if (ctx->layer)
                ck(ctx->layer->created(obj->primary(), clsid_, iid, out));
            else
                ck(obj->QueryInterface(iid, out));
        });
    }
    // Keeps no lock count; how long the class stays available is decided by ClassRegistration
    // alone.
    HRESULT ZEB_CALL LockServer(std::int32_t) noexcept override { return S_OK; }

private:
    Context* ctx_;
    Guid clsid_;
};

// One per thread and null until an ActiveContext sets it, so a context made active on one thread
// does not affect objects created on another.
thread_local Context* tActive = nullptr;

template <class T>
void registerClass(Context* ctx, const Guid& clsid, std::vector<std::uint32_t>& cookies) {
    auto f = makeObject<Factory<T>>(ctx, clsid);
    std::uint32_t cookie = 0;
    ck(RtRegisterClassObject(clsid, f.get(), &cookie));
    // Recorded only after the registration succeeded, so the list holds nothing that was not
    // registered.
    cookies.push_back(cookie);
}

// Kernel classes and the object type behind each.
#define ZEB_REF_CLASSES(X)                  \
    X(DDItemRef, ItemRef)                   \
    X(DDItemRefList, ItemRefList)           \
    X(DDVariable, Variable)                 \
    X(DDTypeSpec, TypeSpec)                 \
    X(DDEnumValue, EnumValue)               \
    X(DDBitEnumValue, BitEnumValue)         \
    X(DDStatusClassSet, StatusClassSet)     \
    X(DDOutputClassList, OutputClassList)   \
    X(DDOutputClass, OutputClass)           \
    X(DDValueList, ValueList)               \
    X(DDHartCommand, HartCommand)           \
    X(DDTransaction, Transaction)           \
    X(DDDataItemList, DataItemList)         \
    X(DDDataItem, DataItem)                 \
    X(DDResponseCodeList, ResponseCodeList) \
    X(DDResponseCode, ResponseCode)         \
    X(DDMenu, Menu)                         \
    X(DDMenuItemList, MenuItemList)         \
    X(DDMenuItem, MenuItem)                 \
    X(DDMethod, Method)                     \
    X(DDStringBuffer, StringBuffer)         \
    X(KeyedCollection, KeyedCollection)     \
    X(DDRefreshRelation, RefreshRelation)   \
    X(DDRefList, RefList)                   \
    X(DDItemArray, ItemArray)               \
    X(DDArrayElementList, ArrayElementList) \
    X(DDArrayElement, ArrayElement)         \
    X(DDItemCollection, ItemCollection)     \
    X(DDMemberList, MemberList)             \
    X(DDMember, Member)                     \
    X(Picture, Picture)

}  // namespace

ClassRegistration::ClassRegistration(Context* ctx) {
    try {
#define ZEB_REGISTER(C, T) registerClass<T>(ctx, CLSID_##C, cookies_);
        // Expands to one call per row of the table, for example registerClass<Menu>(ctx,
        // CLSID_DDMenu, cookies_). A class added to the table is picked up here and in
        // makeKernelObject alike.
        ZEB_REF_CLASSES(ZEB_REGISTER)
#undef ZEB_REGISTER
    } catch (...) {
        // A constructor that throws gets no destructor call, so the classes registered so far are
        // revoked here before the error goes on.
        for (auto cookie : cookies_) RtRevokeClassObject(cookie);
        throw;
    }
}

// Makes the object directly in the given context: the thread's active context is not consulted and
// no layer wraps the result. An identifier outside the table gives an empty pointer, not an error.
Ptr<IUnknown> makeKernelObject(Context* ctx, const Guid& clsid) {
#define ZEB_MAKE(C, T) \
    if (clsid == CLSID_##C) return Ptr<IUnknown>(make<T>(ctx)->primary());
    ZEB_REF_CLASSES(ZEB_MAKE)
#undef ZEB_MAKE
    return {};
}

ClassRegistration::~ClassRegistration() {
    for (auto cookie : cookies_) RtRevokeClassObject(cookie);
}

// Scopes nest on a thread and must end in reverse order: with A in force, a scope for B puts A
// back when it ends.
ActiveContext::ActiveContext(Context* ctx) : saved_(tActive) { tActive = ctx; }
ActiveContext::~ActiveContext() { tActive = saved_; }
Context* ActiveContext::current() { return tActive; }

}  // namespace zeb::ref
