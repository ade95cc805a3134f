// The value type that the kernel and the component exchange, with the rules
// of comparison and logic that the description's conditions rely on:
// - numbers compare by value whatever their type (byte, integers, reals,
//   Booleans as -1/0); an empty value counts as 0;
// - a comparison that involves null is null, and null counts as false;
// - a text equals only a text with the same bytes, never a number;
// - And/Or work bitwise on whole numbers, with null treated as unknown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/abi.h"
#include "kernel/platform.h"
#include "kernel/text.h"

namespace zeb {

class Var {
public:
    Var() { RtVariantInit(&v_); }
    Var(const Var& o) : Var() { RtVariantCopy(&v_, &o.v_); }
    Var(Var&& o) noexcept : v_(o.v_) { RtVariantInit(&o.v_); }
    explicit Var(const Variant& v) : Var() { RtVariantCopy(&v_, &v); }
    Var& operator=(Var o) noexcept {
        std::swap(v_, o.v_);
        return *this;
    }
    ~Var() { RtVariantClear(&v_); }

    static Var null();
    static Var i2(std::int16_t x);
    static Var i4(std::int32_t x);
    static Var ui1(std::uint8_t x);
    static Var r4(float x);
    static Var r8(double x);
    static Var boolean(bool x);
    static Var text(std::string_view s);
    // Takes ownership of a raw variant (the receiver of an out-parameter).
    static Var adopt(Variant& v) {
        Var out;
        out.v_ = v;
        RtVariantInit(&v);
        return out;
    }

    const Variant& raw() const { return v_; }
    Variant* put() {
        RtVariantClear(&v_);
        return &v_;
    }
    VarType type() const { return static_cast<VarType>(v_.vt); }
    bool isEmpty() const { return v_.vt == VT_EMPTY; }
    bool isNull() const { return v_.vt == VT_NULL; }
    bool isText() const { return v_.vt == VT_BSTR; }
    bool isNumeric() const;
    // The value as a number (empty as 0); nothing for null, texts and objects.
    std::optional<double> number() const;
    // The number that a numeric value holds; nothing for empty, booleans,
    // null, texts and objects (a bound or constant that is no number).
    std::optional<double> numberHeld() const;
    // A text's units as the boundary holds them; empty for anything else.
    TextView textView() const;
    // A text as UTF-8; empty for anything else.
    std::string textUtf8() const { return utf8Of(textView()); }

private:
    Variant v_;
};

// Three-valued result of a comparison.
enum class Tri : std::int8_t { False, True, Null };

Tri equal(const Var& a, const Var& b);
inline Tri notEqual(const Var& a, const Var& b) {
    Tri t = equal(a, b);
    return t == Tri::Null ? t : (t == Tri::True ? Tri::False : Tri::True);
}
// Ordering comparison; null when either side is null or the two are a text
// and a number.
Tri less(const Var& a, const Var& b);

// A comparison result as a value (Boolean or null), for And/Or.
Var toVar(Tri t);
Var varAnd(const Var& a, const Var& b);
Var varOr(const Var& a, const Var& b);
// A condition holds when its value is not null and not equal to 0.
bool isTrue(const Var& v);

// The whole part of x (toward zero) in 32-bit two's complement, the higher
// bits dropped: what converting x to a 32-bit integer gives where x fits,
// and defined for every x; 0 for NaN and the infinities.
std::int32_t wrappedWhole(double x);

}  // namespace zeb
