// The calls of one method run as data (format ddhost-run/1, described in
// docs/run-format.md): every call that the run's bodies made on their method
// contexts, in order, and the variables whose value the run changed.
#pragma once

#include <map>
#include <string>

#include "refkernel/methods.h"

namespace zeb::ddhost {

// The document as text. `before` and `after` are the kernel's values around
// the run; values of the access codes are masked.
std::string runDocument(const std::string& method, const std::string& language, const ref::RunResult& run,
                        const ref::ValueMap& before, const ref::ValueMap& after);

}  // namespace zeb::ddhost
