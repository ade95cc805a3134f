// The values the kernel holds for variables, by name. A name that holds no
// value reads as empty.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "kernel/variant.h"

namespace zeb::ref {

// By name; found by any text form of the name without copying it.
using ValueMap = std::map<std::string, Var, std::less<>>;

class Values {
public:
    Var get(std::string_view name) const {
        auto it = values_.find(name);
        return it == values_.end() ? Var() : it->second;
    }
    void set(std::string name, Var v) { values_[std::move(name)] = std::move(v); }
    void unset(const std::string& name) { values_.erase(name); }
    void clear() { values_.clear(); }
    const ValueMap& all() const { return values_; }

private:
    ValueMap values_;
};

}  // namespace zeb::ref
