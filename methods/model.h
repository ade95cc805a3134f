// The methods of the description: their attributes as constant rows (one
// engine fills them), and their bodies as short routines over one frame
// (frame.h) that holds the shared idioms.
#pragma once

#include <cstdint>
#include <span>

#include "shell/dispatch.h"
#include "support/packing.h"

namespace zeb::methods {

// Class flags left as the kernel holds them.
inline constexpr std::int32_t kClassesUntouched = -1;

struct MethodDef {
    const char* name;
    const char* label;
    const char* help = nullptr;                // nullptr: Help is not set
    bool help_first = false;                   // Help before Label
    std::int32_t classes = kClassesUntouched;  // else: all flags cleared, this one set
};

// The 21 methods in registration order, as packed at compile time
// (attributes.cpp): texts are offsets into `pool`.
struct PackedMethod {
    packing::TextAt name;
    packing::TextAt label;
    packing::TextAt help;
    bool help_first;
    std::int32_t classes;
};
struct MethodTable {
    std::span<const char> pool;
    std::span<const PackedMethod> methods;

    const char* text(packing::TextAt at) const { return packing::textAt(pool.data(), at); }
};
MethodTable methodTable();

using Body = void (*)(const shell::Call& call);

struct BodyDef {
    const char* name;
    Body run;
};

// The bodies as packed at compile time (bodies.cpp): each name an offset into
// `pool`, each routine at the same position of `run`.
struct BodyTable {
    std::span<const char> pool;
    std::span<const packing::TextAt> names;
    std::span<const Body> run;
};
BodyTable bodyTable();

}  // namespace zeb::methods
