// Bit shifts on whole-number variants and the not-a-finite-number test that
// the description's generated code may use.
#pragma once

#include <cstdint>

#include "kernel/variant.h"

namespace zeb::support {

// Logical shifts on a byte, a 16-bit or a 32-bit value, keeping its type.
// A negative count is the other shift (errors then name that one); a count of 0 returns the value as it
// is, whatever its type. Any other type raises ComError 0x80070057 with the
// routine's name as source and "wrong data type".
Var RShift(const Var& value, std::int32_t count);
Var LShift(const Var& value, std::int32_t count);

// True for both infinities and every NaN.
bool IsNanOrInfinity(double x);

}  // namespace zeb::support
