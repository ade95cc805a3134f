/*
 * Builds typed values and carries out the comparisons and the logic on them. The factories start
 * from a fresh Var, clear it through put(), then set the type tag and the matching payload, which
 * is what the destructor later releases by. equal() and less() compare two texts unit by unit and
 * send other pairs through number(); varAnd() and varOr() go through bits(), which rests on
 * number() too, and result() picks the type of the answer. Null travels from Tri::Null through
 * toVar() into the logic, and isTrue() ends it as false.
 */
#include "kernel/variant.h"

#include <cmath>
#include <cstring>

namespace zeb {

namespace {

template <class F>
Var make(std::uint16_t vt, F fill) {
    Var v;
    Variant* raw = v.put();
    raw->vt = vt;
    fill(*raw);
    return v;
}

}  // namespace

Var Var::null() {
    return make(VT_NULL, [](Variant&) {});
}
Var Var::i2(std::int16_t x) {
    return make(VT_I2, [x](Variant& r) { r.iVal = x; });
}
Var Var::i4(std::int32_t x) {
    return make(VT_I4, [x](Variant& r) { r.lVal = x; });
}
Var Var::ui1(std::uint8_t x) {
    return make(VT_UI1, [x](Variant& r) { r.bVal = x; });
}
Var Var::r4(float x) {
    return make(VT_R4, [x](Variant& r) { r.fltVal = x; });
}
Var Var::r8(double x) {
    return make(VT_R8, [x](Variant& r) { r.dblVal = x; });
}
Var Var::boolean(bool x) {
    return make(VT_BOOL, [x](Variant& r) { r.boolVal = x ? kTrue : kFalse; });
}

// The Var owns the new text and frees it through RtVariantClear. A null bstrVal is still a text by
// its tag, and textView() reads it as empty.
Var Var::text(std::string_view s) {
    Var v;
    Variant* raw = v.put();
    raw->vt = VT_BSTR;
    raw->bstrVal = RtStrAlloc(s.data(), static_cast<std::uint32_t>(s.size()));
    return v;
}

bool Var::isNumeric() const {
    switch (v_.vt) {
        case VT_EMPTY:
        case VT_I2:
        case VT_I4:
        case VT_UI1:
        case VT_R4:
        case VT_R8:
        case VT_BOOL:
            return true;
        default:
            return false;
    }
}

std::optional<double> Var::numberHeld() const {
    switch (v_.vt) {
        case VT_I2:
        case VT_I4:
        case VT_UI1:
        case VT_R4:
        case VT_R8:
            return number();
        default:
            return std::nullopt;
    }
}

std::optional<double> Var::number() const {
    switch (v_.vt) {
        case VT_EMPTY:
            return 0.0;
        case VT_I2:
            return v_.iVal;
        case VT_I4:
            return v_.lVal;
        case VT_UI1:
            return v_.bVal;
        case VT_R4:
            return v_.fltVal;
        case VT_R8:
            return v_.dblVal;
        case VT_BOOL:
            return v_.boolVal;
        default:
            return std::nullopt;
    }
}

TextView Var::textView() const {
    if (v_.vt != VT_BSTR || !v_.bstrVal) return {};
    return {v_.bstrVal, RtStrLen(v_.bstrVal)};
}

Tri equal(const Var& a, const Var& b) {
    if (a.isNull() || b.isNull()) return Tri::Null;
    if (a.isText() && b.isText()) return a.textView() == b.textView() ? Tri::True : Tri::False;
    auto x = a.number();
    auto y = b.number();
    if (!x || !y) return Tri::False;  // a text equals no number; objects equal nothing
    return *x == *y ? Tri::True : Tri::False;
}

Tri less(const Var& a, const Var& b) {
    if (a.isNull() || b.isNull()) return Tri::Null;
    if (a.isText() && b.isText()) return a.textView() < b.textView() ? Tri::True : Tri::False;
    auto x = a.number();
    auto y = b.number();
    if (!x || !y) return Tri::Null;
    return *x < *y ? Tri::True : Tri::False;
}

Var toVar(Tri t) {
    if (t == Tri::Null) return Var::null();
    return Var::boolean(t == Tri::True);
}

namespace {

// The whole-number value that And/Or work on; nothing for null and texts.
std::optional<std::int32_t> bits(const Var& v) {
    // Reals are rounded, halves away from zero, so 2.5 counts as 3 and 0.4 as 0. A true Boolean is
    // -1, all bits set, so True And 6 is 6.
    auto n = v.number();
    if (!n) return std::nullopt;
    return static_cast<std::int32_t>(std::lround(*n));
}

bool bothBoolean(const Var& a, const Var& b) { return a.type() == VT_BOOL && b.type() == VT_BOOL; }

Var result(const Var& a, const Var& b, std::int32_t r) {
    if (bothBoolean(a, b)) return Var::boolean(r != 0);
    // Two reals can give a 16-bit result as well: only an operand of type VT_I4 or a value outside
    // the range, such as 40000, forces 32 bits.
    if (r >= INT16_MIN && r <= INT16_MAX && a.type() != VT_I4 && b.type() != VT_I4)
        return Var::i2(static_cast<std::int16_t>(r));
    return Var::i4(r);
}

}  // namespace

Var varAnd(const Var& a, const Var& b) {
    auto x = bits(a);
    auto y = bits(b);
    if (x && y) return result(a, b, *x & *y);
    // Null And 0 is 0; null with anything else stays unknown.
    if (x && *x == 0) return result(a, a, 0);
    // The known operand is passed twice so that it alone decides the type: null And False stays a
    // Boolean, null And a 32-bit 0 stays 32-bit.
    if (y && *y == 0) return result(b, b, 0);
    return Var::null();
}

Var varOr(const Var& a, const Var& b) {
    auto x = bits(a);
    auto y = bits(b);
    if (x && y) return result(a, b, *x | *y);
    // Null Or a non-zero value is that value; null Or 0 stays unknown.
    if (x && *x != 0) return a;
    // The operand itself is returned, not its bits: null Or 2.6 gives 2.6, although the test saw
    // 3.
    if (y && *y != 0) return b;
    return Var::null();
}

bool isTrue(const Var& v) {
    auto n = v.number();
    return n && *n != 0;
}

std::int32_t wrappedWhole(double x) {
    if (!std::isfinite(x)) return 0;
    constexpr double kWords = 4294967296.0;         // 2^32
    double low = std::fmod(std::trunc(x), kWords);  // exact
    // fmod keeps the sign of x, and a negative double has no defined conversion to unsigned. For
    // -1.5 the remainder -1 becomes 4294967295, which the last casts turn into -1; 4294967301
    // gives 5.
    if (low < 0) low += kWords;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(low));
}

}  // namespace zeb
