// The methods of the description: their attributes as constant rows (one
// engine fills them), and their bodies as short routines over one frame
// (frame.h) that holds the shared idioms.
#pragma once

#include <cstdint>
#include <span>

#include "shell/dispatch.h"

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

// The 21 methods in registration order.
std::span<const MethodDef> methodTable();

using Body = void (*)(const shell::Call& call);

struct BodyDef {
    const char* name;
    Body run;
};

std::span<const BodyDef> bodyTable();

}  // namespace zeb::methods
