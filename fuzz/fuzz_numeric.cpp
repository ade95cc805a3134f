// The bit shifts and the float check: any value, any count. The shifts keep
// the value's type, a negative count is the other shift, and only the type
// error is raised; the float check agrees with the library's classification.
#include <cstring>

#include "fuzz/fuzz_kernel.h"
#include "support/numeric.h"

using namespace zeb;

namespace {

bool same(const Var& a, const Var& b) {
    const Variant &x = a.raw(), &y = b.raw();
    if (x.vt != y.vt) return false;
    switch (x.vt) {
        case VT_UI1:
            return x.bVal == y.bVal;
        case VT_I2:
            return x.iVal == y.iVal;
        case VT_I4:
            return x.lVal == y.lVal;
        default:
            return true;
    }
}

// The shift, or nothing when it raised the type error (any other error or
// text is a finding).
std::optional<Var> shifted(bool right, const Var& v, std::int32_t count) {
    try {
        return right ? support::RShift(v, count) : support::LShift(v, count);
    } catch (const ComError& e) {
        if (e.code != E_INVALIDARG || e.description != "wrong data type") std::abort();
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    static constexpr std::int32_t kCounts[] = {
        INT32_MIN, INT32_MIN + 1, -33, -32, -31, -17, -16, -15, -9, -8, -7, -1, 0, 1, 7, 8, 9, 15, 16, 17, 31, 32,
        33,        INT32_MAX};
    const Var value = fuzz::anyValue(in);
    const std::int32_t count = in.ConsumeBool() ? in.PickValueInArray(kCounts) : in.ConsumeIntegral<std::int32_t>();
    auto r = shifted(true, value, count);
    auto l = shifted(false, value, count);
    const bool integral = value.type() == VT_UI1 || value.type() == VT_I2 || value.type() == VT_I4;
    if (count == 0 && (!r || !l)) std::abort();  // a count of 0 takes any type
    if (count != 0 && (r.has_value() != integral || l.has_value() != integral)) std::abort();
    if (r && l && count != 0 && (r->type() != value.type() || l->type() != value.type())) std::abort();
    if (count != INT32_MIN && count != 0 && integral) {
        auto l2 = shifted(false, value, -count);
        if (!l2 || !same(*r, *l2)) std::abort();  // RShift(v, n) == LShift(v, -n)
    }

    double x = 0;
    std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
    std::memcpy(&x, &bits, sizeof x);
    if (support::IsNanOrInfinity(x) != !std::isfinite(x)) std::abort();
    return 0;
}
