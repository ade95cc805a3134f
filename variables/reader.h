// What conditions read: values of variables that the kernel holds, resolved
// anew for every comparison, combined with the value rules of the contract
// (empty counts as 0, null compares false, both sides of And/Or evaluated).
#pragma once

#include <initializer_list>
#include <string_view>

#include "kernel/interfaces.h"
#include "kernel/variant.h"

namespace zeb::vars {

class Reader {
public:
    explicit Reader(IDDKernel* kernel) : kernel_(kernel) {}
    IDDKernel* kernel() const { return kernel_; }

    // The variable's current value.
    Var value(std::string_view name);
    // The variable's current value times a factor, as a double (empty counts
    // as 0); null when the value is no number.
    Var times(std::string_view name, double factor);
    // One comparison of a variable with a whole-number constant, as a value
    // (Boolean or null) for And/Or.
    Var eq(std::string_view name, std::int16_t v);
    Var ne(std::string_view name, std::int16_t v);
    Var ge(std::string_view name, std::int16_t v);
    Var le(std::string_view name, std::int16_t v);

private:
    IDDKernel* kernel_;
};

// And/Or over values read in order: all(AllOf() << a << b). Each operand is
// read, left to right, and folded in at once; a read that fails part-way
// leaves nothing half-built behind (an initializer list of values did).
struct AllOf {
    Var acc;
    bool first = true;
    AllOf& operator<<(const Var& v) {
        acc = first ? v : varAnd(acc, v);
        first = false;
        return *this;
    }
};
struct AnyOf {
    Var acc;
    bool first = true;
    AnyOf& operator<<(const Var& v) {
        acc = first ? v : varOr(acc, v);
        first = false;
        return *this;
    }
};
inline Var all(const AllOf& terms) { return terms.acc; }
inline Var any(const AnyOf& terms) { return terms.acc; }
inline bool holds(const Var& v) { return isTrue(v); }

}  // namespace zeb::vars
