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
using ReplayFn = HRESULT (*)(Replayer&, IUnknown* self, const std::vector<Arg>& args);

// The requests of the component's data model.
enum class Aspect : std::uint8_t {
    Init,          // name: which Init… member
    Attrs,         // kind + name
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
    bool registeredObject = false;  // the request's object was the registered one
    std::vector<std::uint64_t> roots;  // handles of the request's arguments
    // Call
    std::uint64_t self = 0;
    ReplayFn fn = nullptr;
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

class Recording {
public:
    // Records every request on kernel from now until stop().
    void capture(ReferenceKernel& kernel);
    void stop();
    // Replays the record on kernel (see above).
    std::vector<Outcome> replay(ReferenceKernel& kernel) const;

    std::size_t requests() const;  // top-level requests recorded
    std::size_t calls() const;     // kernel calls recorded
    void clear() { events_.clear(); }

    // For the layer.
    std::vector<Event>& events() { return events_; }
    const std::vector<Event>& events() const { return events_; }

private:
    std::vector<Event> events_;
    ReferenceKernel* kernel_ = nullptr;
};

// Replays recorded calls; maps handle ids to the replaying kernel's objects.
class Replayer {
public:
    Replayer(ReferenceKernel& kernel, const std::vector<Event>& events) : kernel_(kernel), events_(events) {}
    IUnknown* object(std::uint64_t handle) const;
    void bind(std::uint64_t handle, IUnknown* obj);
    // Runs one request whose Begin is next, with its roots bound to the
    // given objects; returns its End.
    const Event& request(Aspect aspect, std::initializer_list<IUnknown*> roots);
    std::size_t at() const { return at_; }
    void skipTo(std::size_t i) { at_ = i; }
    ReferenceKernel& kernel() { return kernel_; }

private:
    ReferenceKernel& kernel_;
    const std::vector<Event>& events_;
    std::size_t at_ = 0;
    std::map<std::uint64_t, Ptr<IUnknown>> objects_;
};

}  // namespace zeb::ref
