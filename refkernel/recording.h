// A structured record of the component's requests, replayable without the
// component.
//
//     ref::Recording rec;
//     rec.capture(kernel);          // installs the kernel's layer if needed
//     kernel.registerAll();         // ... any requests: all are recorded
//     kernel.loadVariables();
//     kernel.computeAttrs(kKindMenu, "root_menu");
//     rec.stop();
//
//     ref::ReferenceKernel fresh;   // no component attached
//     fresh.values() = ...;         // the same variable values
//     std::vector<ref::Outcome> out = rec.replay(fresh);
//
// The record holds, per request, the kernel's calls as the component made
// them: the object called (a handle id), the member, the arguments (numbers,
// texts, values, handles of objects). replay() issues the same top-level
// requests on the given kernel (registration, attributes, validity, method
// bodies) and answers each with the recorded calls in place of the
// component; objects returned during the replay take the handle ids of the
// recorded ones, nested requests the kernel makes meanwhile are answered from
// the record too. It returns one Outcome per top-level request, as the kernel
// returned it.
//
// The kernel that replays must have the same variable values and registered
// items as the recording one had when each request ran (replaying the
// registration gives the items). Only one reference kernel registers its
// classes with the runtime at a time: make the fresh kernel after the
// recording kernel has done its requests. A replay is repeatable on any
// number of fresh kernels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kernel/variant.h"
#include "refkernel/kernel.h"

namespace zeb::ref {

// One argument of a recorded call.
struct Arg {
    enum Type : std::uint8_t { None, Int, Real, Text, Value, Object } type = None;
    std::int64_t i = 0;
    double d = 0;
    std::string s;
    Var v;
    std::uint64_t h = 0;  // Object: handle id (0: nothing)
};

class Replayer;
struct RunOptions;
using ReplayFn = HRESULT (*)(Replayer&, std::uint64_t self, const std::vector<Arg>& args);

// The requests of the component's data model.
enum class Aspect : std::uint8_t {
    Init,   // name: which Init… member
    Attrs,  // kind + name
    VarValidity,
    MethodValidity,
    MethodBody,
    CompilerAttrs,
};

struct Event {
    enum Type : std::uint8_t { Begin, Call, Create, End } type = Call;
    // Begin
    Aspect aspect = Aspect::Attrs;
    std::int32_t kind = 0;
    std::string name;
    bool topLevel = false;
    bool registeredObject = false;     // the request's object was the registered one
    std::vector<std::uint64_t> roots;  // handles of the request's arguments
    // Call
    std::uint64_t self = 0;
    ReplayFn fn = nullptr;
    // The object called as its tag shows it at the call: its class and its
    // name ("" for an object that names nothing yet, "foreign" for an object
    // that no kernel made).
    const char* cls = "";
    std::string label;
    const char* member = "";
    std::vector<Arg> args;
    // Create
    Guid clsid{};
    // Create, End: the handle of the object made / of the request's result
    std::uint64_t result = 0;
    // End
    HRESULT hr = S_OK;
    std::string source, description;
};

// What a replay did: the kernel calls and creations it issued (every one of
// the record's, calls(), when the replay followed the record to its end), and
// how many of those calls returned another result than they had in the
// record.
struct ReplayCheck {
    std::size_t calls = 0;
    std::size_t differing = 0;
};

// How a replay holds the record's objects, worked out once per record: the
// handle ids lie in [first, last]; lastUses[lastUseFrom[i]..lastUseFrom[i+1])
// are the handles that event i names for the last time, which the replayer
// lets go of once that event is done (as the component let go of its proxies),
// so that a replay keeps no more of the kernel's objects alive than the
// component did.
struct ReplayPlan {
    std::size_t events = 0;  // the size of the record it was worked out for
    std::uint64_t first = 1, last = 0;
    std::vector<std::uint32_t> lastUseFrom;
    std::vector<std::uint64_t> lastUses;
    static ReplayPlan of(const std::vector<Event>& events);
};

class Recording {
public:
    // Records every request on kernel from now until stop().
    void capture(ReferenceKernel& kernel);
    void stop();
    // Replays the record on kernel (see above).
    std::vector<Outcome> replay(ReferenceKernel& kernel, ReplayCheck* check = nullptr) const;
    // The same, handing each request's Outcome to `each` as the kernel
    // returns it instead of keeping them all. Method bodies run with
    // `options` when given (a link to a device, a user), as the recorded
    // ones ran.
    void replay(ReferenceKernel& kernel, const std::function<void(Outcome&)>& each, ReplayCheck* check = nullptr,
                const RunOptions* options = nullptr) const;

    std::size_t requests() const;  // top-level requests recorded
    std::size_t calls() const;     // kernel calls recorded
    void clear() {
        events_.clear();
        plan_ = {};
    }

    // For the layer.
    std::vector<Event>& events() { return events_; }
    const std::vector<Event>& events() const { return events_; }

private:
    std::vector<Event> events_;
    ReferenceKernel* kernel_ = nullptr;
    ReplayPlan plan_;  // of the record as stop() left it
};

// Replays recorded calls; maps handle ids to the replaying kernel's objects.
class Replayer {
public:
    Replayer(ReferenceKernel& kernel, const std::vector<Event>& events, const ReplayPlan& plan, ReplayCheck& check);
    IUnknown* object(std::uint64_t handle) const;
    // The object of a handle seen as interface I (no reference taken: the
    // replayer holds it until the record no longer names it); nullptr when
    // there is none or it lacks I.
    template <class I>
    I* as(std::uint64_t handle);
    void bind(std::uint64_t handle, IUnknown* obj);
    // Runs one request whose Begin is next, with its roots bound to the
    // given objects; returns its End.
    const Event& request(Aspect aspect, std::initializer_list<IUnknown*> roots);
    std::size_t at() const { return at_; }
    void skipTo(std::size_t i) { at_ = i; }
    ReferenceKernel& kernel() { return kernel_; }

private:
    struct Slot {
        Ptr<IUnknown> object;       // canonical
        const Guid* iid = nullptr;  // the interface last asked for
        Ptr<IUnknown> typed;        // the object as that interface
    };
    Slot* slot(std::uint64_t handle);
    // Lets go of the objects that the events done named last.
    void release();

    ReferenceKernel& kernel_;
    const std::vector<Event>& events_;
    const ReplayPlan& plan_;
    ReplayCheck& check_;
    std::size_t at_ = 0, released_ = 0;
    // The outermost call still running (its objects stay held through the
    // nested requests it causes); events_.size() when none is.
    std::size_t running_;
    std::vector<Slot> objects_;  // by handle - plan_.first
};

inline Replayer::Slot* Replayer::slot(std::uint64_t handle) {
    const std::uint64_t i = handle - plan_.first;  // wraps for handles below first
    return handle && i < objects_.size() ? &objects_[i] : nullptr;
}

template <class I>
I* Replayer::as(std::uint64_t handle) {
    Slot* s = slot(handle);
    if (!s || !s->object) return nullptr;
    if (s->iid != &iidOf<I>()) {
        Ptr<IUnknown> typed;
        if (failed(s->object->QueryInterface(iidOf<I>(), reinterpret_cast<void**>(typed.put())))) return nullptr;
        s->typed = std::move(typed);
        s->iid = &iidOf<I>();
    }
    return static_cast<I*>(s->typed.get());
}

}  // namespace zeb::ref
