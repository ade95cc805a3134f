// What the configuration commands read of a variable as the component
// describes it now: its texts, type, range, offered rows, writability and
// validity. The one place where they read the kernel's variable objects.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel/variant.h"
#include "refkernel/kernel.h"

namespace zeb::ddhost {

struct VariableView {
    std::string label;  // multilingual, as the component gives it
    std::string unit;   // multilingual
    std::int32_t type = -1;
    std::optional<double> min, max;
    bool enumerated = false;                                 // rows below are the offered ones
    std::vector<std::pair<std::int32_t, std::string>> rows;  // value, description (multilingual)
    bool handlingSet = false;                                // false: the kernel's default (read and write) stands
    bool writable = true;
    bool valid = true;

    bool isText() const { return type == 7 || type == 8 || type == 11; }
    bool isWhole() const { return type == 2 || type == 3 || type == 4 || type == 5 || type == 6; }
    // The description of a row, or nullptr.
    const std::string* row(std::int32_t value) const;
};

// Asks the component for the variable's attributes and validity now.
// Throws ComError when a request fails.
VariableView viewVariable(ref::ReferenceKernel& kernel, const std::string& name);

// The value as a person reads it in `lang`: an offered row's description
// after the number, a number plainly, a text quoted.
std::string shownValue(const VariableView& view, const Var& value, const std::string& lang);

// The variables of a menu and of the menus below it, in menu order, each
// once. Throws ComError when a request fails.
std::vector<std::string> menuVariables(ref::ReferenceKernel& kernel, const std::string& menu);

}  // namespace zeb::ddhost
