// The layer's identities and the component side: the proxy of the data model
// through which the kernel sends its requests.
#include "refkernel/layer.h"

#include "refkernel/kernel.h"
#include "refkernel/layer_call.h"

namespace zeb::ref {

namespace layer {

// The interfaces the layer has proxies for.
// clang-format off
#define ZEB_LAYER_INTERFACES(X) \
    X(IDDKernel)                \
    X(IDDModelHost)             \
    X(IDDItemTable)             \
    X(IDDMessageList)           \
    X(IDDItemRef)               \
    X(IDDItemRefList)           \
    X(IDDRefList)               \
    X(IDDItem)                  \
    X(IDDVarClassFlags)         \
    X(IDDEnumValue)             \
    X(IDDOutputClass)           \
    X(IDDOutputClassList)       \
    X(IDDStatusClassSet)        \
    X(IDDBitEnumValue)          \
    X(IDDValueList)             \
    X(IDDTypeSpec)              \
    X(IDDVariable)              \
    X(IDDDataItem)              \
    X(IDDDataItemList)          \
    X(IDDTransaction)           \
    X(IDDTransactionList)       \
    X(IDDResponseCode)          \
    X(IDDResponseCodeList)      \
    X(IDDHartCommand)           \
    X(IDDMenuItem)              \
    X(IDDMenuItemList)          \
    X(IDDMenu)                  \
    X(IDDMethodClassFlags)      \
    X(IDDMethod)                \
    X(IDDStringBuffer)          \
    X(IKeyedCollection)         \
    X(IDDMethodContext)         \
    X(IDDMethodContextEx)       \
    X(IDDRefreshRelation)       \
    X(IDDArrayElement)          \
    X(IDDArrayElementList)      \
    X(IDDItemArray)             \
    X(IDDMember)                \
    X(IDDMemberList)            \
    X(IDDItemCollection)
// clang-format on

#define ZEB_DECLARE_MAKER(I) FacetBase* make_##I(Identity* id, IUnknown* real);
ZEB_LAYER_INTERFACES(ZEB_DECLARE_MAKER)
#undef ZEB_DECLARE_MAKER

// An object seen only as IUnknown (the item object of a request).
template <>
class Facet<IUnknown> final : public FacetOf<IUnknown> {
public:
    using FacetOf<IUnknown>::FacetOf;
};

// Gives null for an interface that is not in the list above. On success the facet takes over the
// caller's reference on real; on null the caller still owns it and must release it.
FacetBase* makeFacet(Identity* id, const Guid& iid, IUnknown* real) {
    if (iid == IID_IUnknown) return new Facet<IUnknown>(id, real);
#define ZEB_MAKE(I) \
    if (iid == iidOf<I>()) return make_##I(id, real);
    ZEB_LAYER_INTERFACES(ZEB_MAKE)
#undef ZEB_MAKE
    return nullptr;
}

}  // namespace layer

using layer::FacetBase;
using layer::Identity;

Layer::Layer(ReferenceKernel& owner) : owner_(owner) {}

Layer::~Layer() {
    front_.reset();
    // Proxies the component still holds stay usable for as long as the layer
    // lives; past that they are the component's fault and are let go here.
    while (!identities_.empty()) {
        // release takes the identity out of the map, so each pass finds a new first entry and the
        // loop ends. An iterator kept from one pass to the next would be invalid.
        Identity* id = identities_.begin()->second;
        id->refs = 0;
        release(id);
    }
}

// Returns the proxy's pointer for the interface with one reference added for the caller, or null
// when real is null, lacks the interface or has no proxy for it. The caller's own reference on
// real is left alone.
void* Layer::wrapAs(IUnknown* real, const Guid& iid) {
    if (!real) return nullptr;
    // COM promises the same IUnknown pointer for every query on one object, so this pointer serves
    // as the key: two different interface pointers to one object lead to one identity and one
    // handle.
    IUnknown* canonical = nullptr;
    if (failed(real->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&canonical)))) return nullptr;
    Identity* id = nullptr;
    if (auto it = identities_.find(canonical); it != identities_.end()) {
        id = it->second;
        // A known identity already holds its reference on the object, so the one just queried goes
        // back. A new identity keeps it until release.
        canonical->Release();
    } else {
        id = new Identity{this, canonical, ++nextHandle_, 0, {}};
        identities_[canonical] = id;
    }
    FacetBase* facet = nullptr;
    // The first facet answers for IUnknown whatever interface it was made for, which keeps the
    // proxy's own COM identity stable. New facets must therefore be added at the end, never in
    // front.
    if (iid == IID_IUnknown && !id->facets.empty()) facet = id->facets.front();
    for (FacetBase* f : id->facets)
        if (!facet && f->iid == iid) facet = f;
    if (!facet) {
        IUnknown* r = nullptr;
        if (succeeded(real->QueryInterface(iid, reinterpret_cast<void**>(&r)))) {
            facet = layer::makeFacet(id, iid, r);
            if (!facet) r->Release();
        }
        if (!facet) {
            // An identity made just above has no facet through which it could be released later.
            // Left in the map, it would show up as held at the end of the request.
            if (id->refs == 0 && id->facets.empty()) {
                ++id->refs;
                release(id);
            }
            return nullptr;
        }
        id->facets.push_back(facet);
        facets_[facet->self()] = facet;
    }
    // The count belongs to the identity and is shared by its facets: a proxy handed out once as
    // IDDItem and once as IDDVariable has two references, and both facets live until the identity
    // is released.
    ++id->refs;
    return facet->self();
}

// Answers a query on a proxy by the same rules as wrapAs, but passes on the real object's own
// failure code. An interface that the object has but the layer can't wrap is refused, so the
// component does not get past the layer this way.
HRESULT Layer::query(FacetBase& facet, const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    Identity* id = facet.id;
    // The list can't be empty here, since the facet being queried is in it.
    FacetBase* found = iid == IID_IUnknown ? id->facets.front() : nullptr;
    for (FacetBase* f : id->facets)
        if (!found && f->iid == iid) found = f;
    if (!found) {
        IUnknown* r = nullptr;
        HRESULT hr = id->real->QueryInterface(iid, reinterpret_cast<void**>(&r));
        if (failed(hr)) return hr;
        found = layer::makeFacet(id, iid, r);
        if (!found) {
            r->Release();
            return E_NOINTERFACE;
        }
        id->facets.push_back(found);
        facets_[found->self()] = found;
    }
    ++id->refs;
    *out = found->self();
    return S_OK;
}

// Clears both maps before the real object is let go. An entry left behind could match a later
// object that is allocated at the same address.
void Layer::release(Identity* id) {
    identities_.erase(id->real);
    for (FacetBase* f : id->facets) {
        facets_.erase(f->self());
        delete f;
    }
    id->real->Release();
    delete id;
}

// A pointer that is not one of the layer's proxies comes back unchanged. No reference is added, so
// a caller that keeps the result must add its own.
IUnknown* Layer::unwrapUnknown(IUnknown* p) const {
    auto it = facets_.find(p);
    return it == facets_.end() ? p : it->second->real;
}

// 0 stands for null and for pointers that are not proxies. The facets of one object share its
// handle, which lasts as long as the identity: an object that is wrapped again after its release
// gets a new number.
std::uint64_t Layer::handleOf(const void* p) const {
    auto it = facets_.find(p);
    return it == facets_.end() ? 0 : it->second->id->handle;
}

std::vector<std::string> Layer::heldTags() const {
    std::vector<std::string> out;
    for (auto& [real, id] : identities_) out.push_back(tagOf(real) + " x" + std::to_string(id->refs));
    return out;
}

// Numbers the calls from 1 within an outer request; a setting of 0 turns that fault off. With
// failAt_ at 3, calls 1 and 2 run, the third fails and the fourth runs again. If both settings
// name the same call, the null answer wins.
Layer::Admit Layer::admit(const char* member) {
    ++calls_;
    if (nullAt_ != 0 && calls_ == nullAt_) return Admit::Null;
    if (failAt_ == 0 || calls_ != failAt_) return Admit::Run;
    faultHit_ = true;
    publish(ComError{E_FAIL, "Kernel.Layer", "call " + std::to_string(calls_) + " (" + member + ") failed as asked"});
    return Admit::Fail;
}

// Builds one line, such as "T.Add(a) -> r" for tag T, member Add, arguments "a" and result "r".
// The brackets and the arrow drop out when there is nothing to put there.
void Layer::addLine(const layer::Line& line, const std::string& tag, const char* member) {
    std::string s = tag + "." + member;
    if (!line.shown.empty()) s += "(" + line.shown + ")";
    if (line.hasResult) s += " -> " + line.result;
    recorder_.add(std::move(s));
}

HRESULT Layer::created(IUnknown* real, const Guid& clsid, const Guid& iid, void** out) {
    // A creation takes a number like any other call, so the fault settings can hit it too.
    const Admit a = admit("create");
    if (a == Admit::Fail) return E_FAIL;
    if (withhold(a == Admit::Null, calls_)) {
        *out = nullptr;
        return S_OK;
    }
    *out = wrapAs(real, iid);
    // Without a proxy the component gets the object's own interface, or the failure of the query,
    // and no Create event is captured.
    if (!*out) return real->QueryInterface(iid, out);
    if (capture_) {
        Event e;
        e.type = Event::Create;
        e.clsid = clsid;
        e.result = handleOf(*out);
        capture_->events().push_back(std::move(e));
    }
    return S_OK;
}

void Layer::beginRequest() {
    // Only the outermost request resets the count. If it has made two calls when the kernel sends
    // a nested request, the first call in there is number 3.
    if (depth_++ == 0) {
        calls_ = 0;
        faultHit_ = false;
    }
}

void Layer::endRequest(const std::string& what) {
    // Nested requests are not audited, because the outer one still has proxies in use. A proxy
    // that stays held is listed again after each later outer request until it is released.
    if (--depth_ > 0 || identities_.empty()) return;
    std::string held;
    for (auto& t : heldTags()) held += (held.empty() ? "" : ", ") + t;
    leaks_.push_back(what + ": " + held);
}

// ---- the data model's proxy -----------------------------------------------------------

namespace layer {

class ModelProxy final : public Object<ModelProxy, IDDDataModel> {
public:
    explicit ModelProxy(Layer& layer) : L_(layer) {}

    HRESULT ZEB_CALL GetCompilerAttrs(IKeyedCollection** out) noexcept override {
        Request req(L_, Aspect::CompilerAttrs, 0, "GetCompilerAttrs");
        req.begin({}, false);
        IKeyedCollection* tmp = nullptr;
        HRESULT hr = real()->GetCompilerAttrs(out ? &tmp : nullptr);
        // Read before the proxy is released below, since the handle goes with the last reference.
        std::uint64_t result = L_.handleOf(tmp);
        if (out) *out = tmp ? L_.unwrap(tmp) : nullptr;
        // The kernel's reference on the real collection must be taken before the proxy goes, which
        // may hold the last one.
        if (out && *out) (*out)->AddRef();
        if (tmp) tmp->Release();
        return req.end(hr, result);
    }

#define ZEB_INIT(Member)                                                                               \
    HRESULT ZEB_CALL Member(IDDModelHost* h, IDDItemRefList* c, IDDItemRefList* r) noexcept override { \
        return init(&IDDDataModel::Member, #Member, h, c, r);                                          \
    }
    ZEB_DATA_MODEL_INITS(ZEB_INIT)
#undef ZEB_INIT

#define ZEB_COMPUTE(Member, kind)                                                                               \
    HRESULT ZEB_CALL Member(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj) noexcept override {           \
        return compute(                                                                                         \
            Aspect::Attrs, kind, n, obj,                                                                        \
            [&](IDDKernel* wk, IDDModelHost* wm, IUnknown** o) { return real()->Member(wk, wm, n, o); }, k, m); \
    }
    ZEB_COMPUTE(ComputeArrayAttrs, kKindArray)
    ZEB_COMPUTE(ComputeCmdAttrs, kKindCommand)
    ZEB_COMPUTE(ComputeCollectionAttrs, kKindCollection)
    ZEB_COMPUTE(ComputeEditDisplayAttrs, kKindEditDisplay)
    ZEB_COMPUTE(ComputeMenuAttrs, kKindMenu)
    ZEB_COMPUTE(ComputeMethodAttrs, kKindMethod)
    ZEB_COMPUTE(ComputeRefreshSpecifier, kKindRelation)
    ZEB_COMPUTE(ComputeUnitSpecifier, -1)
    ZEB_COMPUTE(ComputeVarAttrs, kKindVariable)
    ZEB_COMPUTE(ComputeWriteAsOneSpecifier, -2)
    ZEB_COMPUTE(ComputeVarType, -3)
#undef ZEB_COMPUTE

    HRESULT ZEB_CALL ExecuteMethodBody(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj,
                                       Bool16* inAbort) noexcept override {
        return compute(
            Aspect::MethodBody, kKindMethod, n, obj,
            [&](IDDKernel* wk, IDDModelHost* wm, IUnknown** o) {
                return real()->ExecuteMethodBody(wk, wm, n, o, inAbort);
            },
            k, m);
    }
    HRESULT ZEB_CALL ComputeMethodValidity(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj,
                                           Bool16* valid) noexcept override {
        return compute(
            Aspect::MethodValidity, kKindMethod, n, obj,
            [&](IDDKernel* wk, IDDModelHost* wm, IUnknown** o) {
                return real()->ComputeMethodValidity(wk, wm, n, o, valid);
            },
            k, m);
    }
    HRESULT ZEB_CALL ComputeVarValidity(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj,
                                        Bool16* valid) noexcept override {
        return compute(
            Aspect::VarValidity, kKindVariable, n, obj,
            [&](IDDKernel* wk, IDDModelHost* wm, IUnknown** o) {
                return real()->ComputeVarValidity(wk, wm, n, o, valid);
            },
            k, m);
    }

private:
    // One request while it runs: begin and end in the capture, the nesting
    // that the fault counter and the audit follow.
    class Request {
    public:
        Request(Layer& L, Aspect aspect, std::int32_t kind, std::string name)
            : L_(L), aspect_(aspect), kind_(kind), name_(std::move(name)) {}
        void begin(std::vector<std::uint64_t> roots, bool registered) {
            // Must come first: the depth is 1 for an outer request only after this has counted it.
            L_.beginRequest();
            if (Recording* rec = L_.capturing()) {
                Event e;
                e.type = Event::Begin;
                e.aspect = aspect_;
                e.kind = kind_;
                e.name = name_;
                e.roots = std::move(roots);
                e.registeredObject = registered;
                e.topLevel = L_.depth() == 1;
                e.member = member_;
                rec->events().push_back(std::move(e));
            }
        }
        HRESULT end(HRESULT hr, std::uint64_t result) {
            ComError error;
            // The error is taken before the capture and the audit run, and published again as the
            // last step, so that the kernel still finds it after the return.
            if (failed(hr)) error = takeError(hr);
            if (Recording* rec = L_.capturing()) {
                Event e;
                e.type = Event::End;
                e.hr = hr;
                e.result = result;
                e.source = error.source;
                e.description = error.description;
                rec->events().push_back(std::move(e));
            }
            L_.endRequest(name_);
            if (failed(hr)) publish(error);
            return hr;
        }

    private:
        Layer& L_;
        Aspect aspect_;
        std::int32_t kind_;
        std::string name_;
        const char* member_ = "";

    public:
        Request& member(const char* m) {
            member_ = m;
            return *this;
        }
    };

    // Looked up for each call, so a component attached later is reached through the same proxy.
    IDDDataModel* real() const { return L_.owner().component(); }

    HRESULT init(HRESULT (ZEB_CALL IDDDataModel::*fn)(IDDModelHost*, IDDItemRefList*, IDDItemRefList*) noexcept,
                 const char* which, IDDModelHost* h, IDDItemRefList* c, IDDItemRefList* r) {
        Request req(L_, Aspect::Init, 0, which);
        HRESULT hr;
        {
            // The block ends the wrappers' lives before req.end runs its audit, which would
            // otherwise report the kernel's own arguments as held by the component. They are made
            // before begin because it records their handles.
            Ptr<IDDModelHost> wh = L_.wrap(h);
            Ptr<IDDItemRefList> wc = L_.wrap(c), wr = L_.wrap(r);
            req.begin({L_.handleOf(wh.get()), L_.handleOf(wc.get()), L_.handleOf(wr.get())}, false);
            hr = (real()->*fn)(wh.get(), wc.get(), wr.get());
        }
        return req.end(hr, 0);
    }

    template <class F>
    HRESULT compute(Aspect aspect, std::int32_t kind, Str n, IUnknown** obj, F&& call, IDDKernel* k, IDDModelHost* m) {
        std::string name = utf8Text(n);
        Request req(L_, aspect, kind, name);
        IUnknown* realIn = obj ? *obj : nullptr;
        bool registered = false;
        // The negative kinds have no registered object to compare with. For the others the
        // incoming pointer is first queried for IUnknown, as only those pointers can be compared
        // for identity.
        if (realIn && kind >= 0) {
            Ptr<IUnknown> reg = L_.owner().registered(kind, name);
            Ptr<IUnknown> mine = Ptr<IUnknown>(realIn).tryAs<IUnknown>();
            registered = reg && reg.get() == mine.get();
        }
        HRESULT hr;
        std::uint64_t result = 0;
        {
            Ptr<IDDKernel> wk = L_.wrap(k);
            Ptr<IDDModelHost> wm = L_.wrap(m);
            // Kept as a raw pointer because the slot is in-out: a component that replaces the
            // object releases this reference itself and leaves one on the new object for us.
            IUnknown* facet = static_cast<IUnknown*>(L_.wrapAs(realIn, IID_IUnknown));
            req.begin({L_.handleOf(wk.get()), L_.handleOf(wm.get()), L_.handleOf(facet)}, registered);
            IUnknown* slot = facet;
            hr = call(wk.get(), wm.get(), obj ? &slot : nullptr);
            result = L_.handleOf(slot);
            if (obj && slot != facet) {
                // The component replaced the object: the kernel's slot now
                // holds what it gave back, unwrapped.
                *obj = L_.unwrapUnknown(slot);
                // The new object gets the kernel's reference before its proxy is released. The old
                // object then loses the reference that the kernel's slot held, so the slot owns
                // exactly one reference, as before.
                if (*obj) (*obj)->AddRef();
                if (slot) slot->Release();
                if (realIn) realIn->Release();
            } else if (facet) {
                // The object stayed the same, so only the reference from wrapAs goes back and the
                // kernel's slot is not touched.
                facet->Release();
            }
        }
        return req.end(hr, result);
    }

    Layer& L_;
};

}  // namespace layer

// Makes the proxy on first use and returns the same one afterwards, without adding a reference. It
// refers to the layer by plain reference, so it must not be called once the layer is gone.
IDDDataModel* Layer::front() {
    if (!front_) front_ = Ptr<IDDDataModel>(makeObject<layer::ModelProxy>(*this).get());
    return front_.get();
}

}  // namespace zeb::ref
