// Capture and replay of the component's requests.
#include "refkernel/recording.h"

#include <algorithm>

#include "refkernel/methods.h"

namespace zeb::ref {

// The layer is handed this recording's address and kernel_ is a borrowed pointer, so both objects
// must stay in place until stop(). Events already held are not cleared here; call clear() first
// for a record of its own.
void Recording::capture(ReferenceKernel& kernel) {
    kernel_ = &kernel;
    kernel.useLayer().capture(this);
}

// Detaches the layer before the plan is worked out, so that the plan covers the finished record.
// Without a capture in progress it just works the plan out anew.
void Recording::stop() {
    if (kernel_ && kernel_->layer()) kernel_->layer()->capture(nullptr);
    kernel_ = nullptr;
    plan_ = ReplayPlan::of(events_);
}

// Sorts handles by their last event with a counting sort. Example: event 0 names 5, event 1 names
// 6, event 2 names 5 and 7. The last uses of 5, 6, 7 are 2, 1, 2, lastUseFrom becomes {0, 0, 1, 3}
// and lastUses {6, 5, 7}: event 0 lets go of nothing, event 1 of 6, event 2 of 5 and 7.
ReplayPlan ReplayPlan::of(const std::vector<Event>& events) {
    ReplayPlan plan;
    plan.events = events.size();
    // Visits each place where an event can hold a handle, zeros included, which the callers filter
    // out. A new handle field in Event must be visited here too, or its object may be released
    // while the record still needs it.
    auto handlesOf = [](const Event& e, auto&& see) {
        for (std::uint64_t id : e.roots) see(id);
        see(e.self);
        see(e.result);
        for (const Arg& a : e.args)
            if (a.type == Arg::Object) see(a.h);
    };
    std::uint64_t first = ~std::uint64_t{0}, last = 0;
    for (const Event& e : events)
        handlesOf(e, [&](std::uint64_t id) {
            if (!id) return;
            first = std::min(first, id);
            last = std::max(last, id);
        });
    if (first > last) return plan;
    plan.first = first;
    plan.last = last;
    // The last event that names each handle, then the handles by that event.
    constexpr std::uint32_t kNever = ~std::uint32_t{0};
    // One entry per id from first to last, so the size follows the span of the ids and not how
    // many are used. Ids inside the span that no event names stay kNever.
    std::vector<std::uint32_t> lastUse(last - first + 1, kNever);
    for (std::size_t i = 0; i < events.size(); ++i)
        handlesOf(events[i], [&](std::uint64_t id) {
            // Events are walked in order, so a later use overwrites an earlier one and the last
            // remains.
            if (id) lastUse[id - first] = static_cast<std::uint32_t>(i);
        });
    plan.lastUseFrom.assign(events.size() + 1, 0);
    // Counted one place further on, so that the running sum below turns lastUseFrom[i] into the
    // start of event i's range and lastUseFrom[i + 1] into its end.
    for (std::uint32_t i : lastUse)
        if (i != kNever) ++plan.lastUseFrom[i + 1];
    for (std::size_t i = 1; i < plan.lastUseFrom.size(); ++i) plan.lastUseFrom[i] += plan.lastUseFrom[i - 1];
    plan.lastUses.resize(plan.lastUseFrom.back());
    // Write positions, one per event. They are a copy because filling lastUses advances them,
    // while lastUseFrom must keep the range starts.
    std::vector<std::uint32_t> next(plan.lastUseFrom.begin(), plan.lastUseFrom.end() - 1);
    for (std::size_t h = 0; h < lastUse.size(); ++h)
        if (lastUse[h] != kNever) plan.lastUses[next[lastUse[h]]++] = first + h;
    return plan;
}

std::size_t Recording::requests() const {
    std::size_t n = 0;
    for (const Event& e : events_) n += e.type == Event::Begin && e.topLevel;
    return n;
}

// Creations count as calls here because request() counts both in ReplayCheck::calls, which makes
// the two numbers comparable.
std::size_t Recording::calls() const {
    std::size_t n = 0;
    for (const Event& e : events_) n += e.type == Event::Call || e.type == Event::Create;
    return n;
}

// ---- replay -------------------------------------------------------------------------

Replayer::Replayer(ReferenceKernel& kernel, const std::vector<Event>& events, const ReplayPlan& plan,
                   ReplayCheck& check)
    : kernel_(kernel),
      events_(events),
      plan_(plan),
      check_(check),
      running_(events.size()),
      objects_(plan.first <= plan.last ? plan.last - plan.first + 1 : 0) {}

// Returns a borrowed pointer, good until the slot is released or bound to another object. A handle
// below first wraps to a huge index and fails the bounds test like one above last.
IUnknown* Replayer::object(std::uint64_t handle) const {
    const std::uint64_t i = handle - plan_.first;
    return handle && i < objects_.size() ? objects_[i].object.get() : nullptr;
}

// COM promises one fixed pointer per object for IUnknown alone, so objects are compared by that.
// Binding the same object again keeps the slot with its cached interface; another object, or null,
// replaces the slot and drops that cache.
void Replayer::bind(std::uint64_t handle, IUnknown* obj) {
    Slot* s = slot(handle);
    if (!s) return;
    Ptr<IUnknown> canonical;
    if (obj) obj->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(canonical.put()));
    if (canonical.get() == s->object.get()) return;
    *s = Slot{std::move(canonical), nullptr, {}};
}

void Replayer::release() {
    // Only once an event is done: the End of a request names its result,
    // which the request's caller reads after request() returned.
    const std::size_t done = std::min({at_, running_, plan_.events});
    // Frees what events before done named last. With an outermost call at index 4, running_ is 4
    // while at_ moves on through nested requests, so objects last named by event 4 or later stay
    // held until that call returns.
    for (; released_ < done; ++released_)
        for (std::uint32_t j = plan_.lastUseFrom[released_]; j < plan_.lastUseFrom[released_ + 1]; ++j)
            if (Slot* s = slot(plan_.lastUses[j])) *s = Slot{};
}

// Checks the aspect before moving at_, so a mismatch leaves the position where it was. The
// returned End lies inside the record, which must not change while the caller uses it.
const Event& Replayer::request(Aspect aspect, std::initializer_list<IUnknown*> roots) {
    if (at_ >= events_.size() || events_[at_].type != Event::Begin || events_[at_].aspect != aspect)
        throw ComError{E_UNEXPECTED, "Kernel.Replay", "the kernel asked for a request that was not recorded"};
    release();
    const Event& begin = events_[at_++];
    std::size_t i = 0;
    for (IUnknown* r : roots) {
        // Roots are matched by position; those beyond the recorded ones are ignored.
        if (i < begin.roots.size()) bind(begin.roots[i], r);
        ++i;
    }
    while (at_ < events_.size()) {
        release();
        // at_ must pass the event before it runs. A call at index 10 runs with at_ at 11, where a
        // nested request finds its Begin; when that request returns, at_ is past its End and this
        // loop carries on from there.
        const Event& e = events_[at_++];
        switch (e.type) {
            case Event::End:
                return e;
            case Event::Create:
                ++check_.calls;
                // bind() takes its own reference through QueryInterface before the temporary
                // holding the new object is destroyed at the end of the statement.
                bind(e.result, makeKernelObject(kernel_.context(), e.clsid).get());
                break;
            case Event::Call: {
                ++check_.calls;
                // Calls inside nested requests find running_ already set and leave it alone, so it
                // marks the outermost call until that one returns.
                const bool outermost = running_ == events_.size();
                if (outermost) running_ = at_ - 1;
                HRESULT hr = e.fn(*this, e.self, e.args);
                if (outermost) running_ = events_.size();
                if (hr != e.hr) ++check_.differing;
                // A call that failed in the record fails here too; the
                // request goes on as the component went on.
                if (failed(hr)) RtClearErrorInfo();
                break;
            }
            case Event::Begin:
                // A nested Begin is normally consumed while the call before it runs. Meeting one
                // here means that call returned without asking, so the replay has left the record.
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
    // The same member list builds the name table in Recording::replay(), which keeps the overrides
    // and the table in step.
    ZEB_DATA_MODEL_INITS(ZEB_INIT)
#undef ZEB_INIT

#define ZEB_COMPUTE(Member)                                                                         \
    HRESULT ZEB_CALL Member(IDDKernel* k, IDDModelHost* m, Str, IUnknown** obj) noexcept override { \
        return compute(Aspect::Attrs, k, m, obj, nullptr);                                          \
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
    HRESULT ZEB_CALL ComputeMethodValidity(IDDKernel* k, IDDModelHost* m, Str, IUnknown** obj,
                                           Bool16* valid) noexcept override {
        return compute(Aspect::MethodValidity, k, m, obj, valid);
    }
    HRESULT ZEB_CALL ComputeVarValidity(IDDKernel* k, IDDModelHost* m, Str, IUnknown** obj,
                                        Bool16* valid) noexcept override {
        return compute(Aspect::VarValidity, k, m, obj, valid);
    }

private:
    // Runs the recorded request, then lets result fill the out parameters, even when the recorded
    // request failed. A recorded failure is published with its source and description, and success
    // codes other than S_OK pass through. The callback runs outside guarded() within noexcept
    // members, so it must not throw.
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
            // Handle 0 in the End leaves the caller's object in place.
            IUnknown* result = end.result ? r_.object(end.result) : given;
            if (obj && result != given) {
                // The in/out pointer owns a reference, so the new object gains one and the old one
                // loses its own. Adding first matters when both pointers lead to the same object
                // through different interfaces.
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

std::vector<Outcome> Recording::replay(ReferenceKernel& kernel, ReplayCheck* check) const {
    std::vector<Outcome> out;
    replay(
        kernel, [&](Outcome& o) { out.push_back(std::move(o)); }, check);
    return out;
}

// Issues the top-level requests on the kernel with a ReplayModel as its component. The model's
// answers move the replayer's position, so the loop reads r.at() afresh each turn and steps by
// hand just over events that start no top-level request.
void Recording::replay(ReferenceKernel& kernel, const std::function<void(Outcome&)>& each, ReplayCheck* check,
                       const RunOptions* options) const {
    ReplayCheck unused;
    // A record replayed while (or after) more was captured without stop().
    ReplayPlan fresh;
    // Equal sizes are taken to mean that the plan still fits; after changing events in place, call
    // stop() to renew it. The replayer keeps a reference to the plan, hence fresh is declared
    // outside this expression.
    const ReplayPlan& plan = plan_.events == events_.size() ? plan_ : (fresh = ReplayPlan::of(events_));
    Replayer r(kernel, events_, plan, check ? *check : unused);
    auto model = makeObject<ReplayModel>(r);
    Ptr<IDDDataModel> previous(kernel.component());
    kernel.attach(model.get());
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
                    using Init =
                        HRESULT (ZEB_CALL IDDDataModel::*)(IDDModelHost*, IDDItemRefList*, IDDItemRefList*) noexcept;
#define ZEB_INIT_ENTRY(Member) {#Member, &IDDDataModel::Member},
                    // The recorded name is matched against the member's own spelling, which the
                    // macro turns into text.
                    static const std::pair<const char*, Init> inits[] = {ZEB_DATA_MODEL_INITS(ZEB_INIT_ENTRY)};
#undef ZEB_INIT_ENTRY
                    for (auto& [n, fn] : inits)
                        if (name == n) o.hr = (m->*fn)(h, c, rl);
                    if (failed(o.hr)) o.error = takeError(o.hr);
                    break;
                }
                case Aspect::Attrs:
                    o = kernel.computeAttrs(e.kind, name,
                                            e.registeredObject ? kernel.registered(e.kind, name) : Ptr<IUnknown>());
                    break;
                // Validity requests without a registered object get a fresh one of that kind and
                // name, whereas attribute requests pass an empty pointer.
                case Aspect::VarValidity:
                    o = kernel.computeVarValidity(name, e.registeredObject ? kernel.registered(kKindVariable, name)
                                                                           : kernel.freshObject(kKindVariable, name));
                    break;
                case Aspect::MethodValidity:
                    o = kernel.computeMethodValidity(name, e.registeredObject ? kernel.registered(kKindMethod, name)
                                                                              : kernel.freshObject(kKindMethod, name));
                    break;
                case Aspect::MethodBody: {
                    RunResult run = runMethod(kernel, name, options ? *options : RunOptions{});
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
            // The Outcome ends with this turn of the loop; a callback that wants to keep it must
            // copy or move it.
            each(o);
        }
    } catch (...) {
        // The model refers to the local replayer, so it must not stay attached once this function
        // is left, by an exception or normally.
        kernel.attach(previous.get());
        throw;
    }
    kernel.attach(previous.get());
}

}  // namespace zeb::ref
