// Capture and replay of the component's requests.
#include "refkernel/recording.h"

#include "refkernel/methods.h"

namespace zeb::ref {

void Recording::capture(ReferenceKernel& kernel) {
    kernel_ = &kernel;
    kernel.useLayer().capture(this);
}

void Recording::stop() {
    if (kernel_ && kernel_->layer()) kernel_->layer()->capture(nullptr);
    kernel_ = nullptr;
}

std::size_t Recording::requests() const {
    std::size_t n = 0;
    for (const Event& e : events_) n += e.type == Event::Begin && e.topLevel;
    return n;
}

std::size_t Recording::calls() const {
    std::size_t n = 0;
    for (const Event& e : events_) n += e.type == Event::Call || e.type == Event::Create;
    return n;
}

// ---- replay -------------------------------------------------------------------------

IUnknown* Replayer::object(std::uint64_t handle) const {
    auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second.get();
}

void Replayer::bind(std::uint64_t handle, IUnknown* obj) {
    if (!handle) return;
    Ptr<IUnknown> canonical;
    if (obj) obj->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(canonical.put()));
    objects_[handle] = canonical;
}

const Event& Replayer::request(Aspect aspect, std::initializer_list<IUnknown*> roots) {
    if (at_ >= events_.size() || events_[at_].type != Event::Begin || events_[at_].aspect != aspect)
        throw ComError{E_UNEXPECTED, "Kernel.Replay", "the kernel asked for a request that was not recorded"};
    const Event& begin = events_[at_++];
    std::size_t i = 0;
    for (IUnknown* r : roots) {
        if (i < begin.roots.size()) bind(begin.roots[i], r);
        ++i;
    }
    while (at_ < events_.size()) {
        const Event& e = events_[at_++];
        switch (e.type) {
            case Event::End:
                return e;
            case Event::Create:
                bind(e.result, makeKernelObject(kernel_.context(), e.clsid).get());
                break;
            case Event::Call: {
                HRESULT hr = e.fn(*this, object(e.self), e.args);
                // A call that failed in the record fails here too; the
                // request goes on as the component went on.
                if (failed(hr)) RtClearErrorInfo();
                break;
            }
            case Event::Begin:
                throw ComError{E_UNEXPECTED, "Kernel.Replay", "a nested request the kernel did not ask for"};
        }
    }
    throw ComError{E_UNEXPECTED, "Kernel.Replay", "the record ends inside a request"};
}

namespace {

// Stands in for the component: answers each request from the record.
class ReplayModel final : public Object<ReplayModel, IDDDataModel> {
public:
    explicit ReplayModel(Replayer& r) : r_(r) {}

    HRESULT ZEB_CALL GetCompilerAttrs(IKeyedCollection** out) noexcept override {
        return answer(Aspect::CompilerAttrs, {}, [&](const Event& end) {
            if (out) *out = nullptr;
            if (IUnknown* o = r_.object(end.result))
                if (out) o->QueryInterface(IID_IKeyedCollection, reinterpret_cast<void**>(out));
        });
    }

#define ZEB_INIT(Member)                                                                               \
    HRESULT ZEB_CALL Member(IDDModelHost* h, IDDItemRefList* c, IDDItemRefList* r) noexcept override { \
        return answer(Aspect::Init, {h, c, r}, [](const Event&) {});                                   \
    }
    ZEB_DATA_MODEL_INITS(ZEB_INIT)
#undef ZEB_INIT

#define ZEB_COMPUTE(Member)                                                                          \
    HRESULT ZEB_CALL Member(IDDKernel* k, IDDModelHost* m, Str, IUnknown** obj) noexcept override {  \
        return compute(Aspect::Attrs, k, m, obj, nullptr);                                           \
    }
    ZEB_COMPUTE(ComputeArrayAttrs)
    ZEB_COMPUTE(ComputeCmdAttrs)
    ZEB_COMPUTE(ComputeCollectionAttrs)
    ZEB_COMPUTE(ComputeEditDisplayAttrs)
    ZEB_COMPUTE(ComputeMenuAttrs)
    ZEB_COMPUTE(ComputeMethodAttrs)
    ZEB_COMPUTE(ComputeRefreshSpecifier)
    ZEB_COMPUTE(ComputeUnitSpecifier)
    ZEB_COMPUTE(ComputeVarAttrs)
    ZEB_COMPUTE(ComputeWriteAsOneSpecifier)
    ZEB_COMPUTE(ComputeVarType)
#undef ZEB_COMPUTE

    HRESULT ZEB_CALL ExecuteMethodBody(IDDKernel* k, IDDModelHost* m, Str, IUnknown** obj, Bool16*) noexcept override {
        return compute(Aspect::MethodBody, k, m, obj, nullptr);
    }
    HRESULT ZEB_CALL ComputeMethodValidity(IDDKernel* k, IDDModelHost* m, Str, IUnknown** obj, Bool16* valid) noexcept override {
        return compute(Aspect::MethodValidity, k, m, obj, valid);
    }
    HRESULT ZEB_CALL ComputeVarValidity(IDDKernel* k, IDDModelHost* m, Str, IUnknown** obj, Bool16* valid) noexcept override {
        return compute(Aspect::VarValidity, k, m, obj, valid);
    }

private:
    template <class F>
    HRESULT answer(Aspect aspect, std::initializer_list<IUnknown*> roots, F&& result) {
        const Event* end = nullptr;
        HRESULT hr = guarded([&] { end = &r_.request(aspect, roots); });
        if (failed(hr)) return hr;
        result(*end);
        if (failed(end->hr)) return publish(ComError{end->hr, end->source, end->description});
        return end->hr;
    }

    HRESULT compute(Aspect aspect, IDDKernel* k, IDDModelHost* m, IUnknown** obj, Bool16* valid) {
        return answer(aspect, {k, m, obj ? *obj : nullptr}, [&](const Event& end) {
            IUnknown* given = obj ? *obj : nullptr;
            IUnknown* result = end.result ? r_.object(end.result) : given;
            if (obj && result != given) {
                if (result) result->AddRef();
                if (given) given->Release();
                *obj = result;
            }
            // Validity: read Valid as the component does.
            if (valid && result && succeeded(end.hr)) {
                Ptr<IUnknown> o(result);
                if (aspect == Aspect::VarValidity) {
                    if (auto v = o.tryAs<IDDVariable>()) v->get_Valid(valid);
                } else if (auto mth = o.tryAs<IDDMethod>()) {
                    mth->get_Valid(valid);
                }
            }
        });
    }

    Replayer& r_;
};

}  // namespace

std::vector<Outcome> Recording::replay(ReferenceKernel& kernel) const {
    Replayer r(kernel, events_);
    auto model = makeObject<ReplayModel>(r);
    Ptr<IDDDataModel> previous(kernel.component());
    kernel.attach(model.get());
    std::vector<Outcome> out;
    try {
        while (r.at() < events_.size()) {
            const Event& e = events_[r.at()];
            if (e.type != Event::Begin || !e.topLevel) {
                r.skipTo(r.at() + 1);
                continue;
            }
            IDDDataModel* m = kernel.model();
            Outcome o;
            const std::string& name = e.name;
            switch (e.aspect) {
                case Aspect::Init: {
                    IDDModelHost* h = kernel.host();
                    IDDItemRefList* c = &kernel.commandList();
                    IDDItemRefList* rl = &kernel.relationList();
                    using Init = HRESULT (ZEB_CALL IDDDataModel::*)(IDDModelHost*, IDDItemRefList*, IDDItemRefList*) noexcept;
#define ZEB_INIT_ENTRY(Member) {#Member, &IDDDataModel::Member},
                    static const std::pair<const char*, Init> inits[] = {ZEB_DATA_MODEL_INITS(ZEB_INIT_ENTRY)};
#undef ZEB_INIT_ENTRY
                    for (auto& [n, fn] : inits)
                        if (name == n) o.hr = (m->*fn)(h, c, rl);
                    if (failed(o.hr)) o.error = takeError(o.hr);
                    break;
                }
                case Aspect::Attrs:
                    o = kernel.computeAttrs(e.kind, name, e.registeredObject ? kernel.registered(e.kind, name) : Ptr<IUnknown>());
                    break;
                case Aspect::VarValidity:
                    o = kernel.computeVarValidity(name, e.registeredObject ? kernel.registered(kKindVariable, name)
                                                                           : kernel.freshObject(kKindVariable, name));
                    break;
                case Aspect::MethodValidity:
                    o = kernel.computeMethodValidity(name, e.registeredObject ? kernel.registered(kKindMethod, name)
                                                                              : kernel.freshObject(kKindMethod, name));
                    break;
                case Aspect::MethodBody: {
                    RunResult run = runMethod(kernel, name, RunOptions{});
                    o.hr = run.hr;
                    o.error = run.error;
                    break;
                }
                case Aspect::CompilerAttrs: {
                    Ptr<IKeyedCollection> c;
                    o.hr = m->GetCompilerAttrs(c.put());
                    o.object = Ptr<IUnknown>(c.get());
                    if (failed(o.hr)) o.error = takeError(o.hr);
                    break;
                }
            }
            out.push_back(std::move(o));
        }
    } catch (...) {
        kernel.attach(previous.get());
        throw;
    }
    kernel.attach(previous.get());
    return out;
}

}  // namespace zeb::ref
