/*
 * Fetches kernel variables by name and turns comparisons with whole numbers into values for
 * And/Or; nothing is cached, so each call sees the current state.
 */
#include "variables/reader.h"

#include "kernel/calls.h"

namespace zeb::vars {

Var Reader::value(std::string_view name) { return readValue(kernel_, name); }

Var Reader::times(std::string_view name, double factor) {
    std::optional<double> x = value(name).number();
    return x ? Var::r8(*x * factor) : Var::null();
}

Var Reader::eq(std::string_view name, std::int16_t v) { return toVar(equal(value(name), Var::i2(v))); }
Var Reader::ne(std::string_view name, std::int16_t v) { return toVar(notEqual(value(name), Var::i2(v))); }
Var Reader::ge(std::string_view name, std::int16_t v) {
    Tri t = less(value(name), Var::i2(v));
    // Null is passed on before the negation, since otherwise it would come out as true.
    return toVar(t == Tri::Null ? t : (t == Tri::True ? Tri::False : Tri::True));
}
Var Reader::le(std::string_view name, std::int16_t v) {
    // Read once, so that the less and the equal test judge the same value.
    Var x = value(name);
    Tri lt = less(x, Var::i2(v));
    if (lt == Tri::Null) return Var::null();
    if (lt == Tri::True) return Var::boolean(true);
    return toVar(equal(x, Var::i2(v)));
}

}  // namespace zeb::vars
