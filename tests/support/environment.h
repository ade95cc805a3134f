// Test lengths that an environment variable can raise for a long run.
#pragma once

#include <cstdlib>

namespace zeb::test {

// The positive whole number in environment variable `name`, else `fallback`.
inline long positiveFromEnvironment(const char* name, long fallback) {
    const char* v = std::getenv(name);
    const long n = v ? std::atol(v) : 0;
    return n > 0 ? n : fallback;
}

}  // namespace zeb::test
