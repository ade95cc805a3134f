// The component as a kernel meets it in the benchmarks: the built library,
// loaded through the runtime, its items registered on a reference kernel, and
// the kernel's state either empty or the built-in default device. The kernel
// has no layer (nothing between it and the component, no record of calls).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ddhost/host.h"
#include "refkernel/kernel.h"

namespace zeb::bench {

enum class State { Empty, Default };

struct Loaded {
    ddhost::Session session;
    explicit Loaded(State state) : session(ddhost::Source{ddhost::defaultComponentPath()}) {
        ddhost::StateOptions options;
        options.empty = state == State::Empty;
        session.load(options);
    }
    ref::ReferenceKernel& kernel() { return session.kernel(); }
};

// Attaches a component of its own to a kernel that has none, loaded as
// Loaded loads it (the kernel keeps it).
void attachComponent(ref::ReferenceKernel& kernel);

// One request of a full export: the attributes of an item, or the validity
// of a variable or a method.
struct Request {
    enum Type : std::uint8_t { Attrs, VarValidity, MethodValidity } type;
    std::int32_t kind;
    std::string name;
};

// Every request of a full export, in the export's order (the registered items
// of each kind, in registration order), then the validity of every variable
// and every method.
std::vector<Request> fullPass(ref::ReferenceKernel& kernel);

// Runs one request on a fresh object, as the kernel asks it.
ref::Outcome run(ref::ReferenceKernel& kernel, const Request& r);

}  // namespace zeb::bench
