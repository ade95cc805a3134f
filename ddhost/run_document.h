// The calls of one method run as data (format ddhost-run/1, described in
// docs/run-format.md): every call that the run's bodies made on their method
// contexts, in order, the commands sent with their values, and the variables
// whose value the run changed. An edit as data (format ddhost-edit/1, in
// docs/edit-format.md): the commands sent, values and attributes that changed.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "refkernel/edit.h"
#include "refkernel/methods.h"

namespace zeb::ddhost {

// What both documents tell beside their own parts.
struct RunNotes {
    std::vector<ref::Exchange> exchanges;  // the link's, in order, values in words
    std::vector<std::string> unused;       // --answer values that no prompt took
};

// The document as text. `before` and `after` are the kernel's values around
// the run; values of the access codes are masked.
std::string runDocument(const std::string& method, const std::string& language, const ref::RunResult& run,
                        const ref::ValueMap& before, const ref::ValueMap& after, const RunNotes& notes = {});

// The variables whose value changed, by name, with their value before and
// after in words ("VARIABLE (label): before -> after"), in name order.
std::vector<std::string> valuesChanged(ref::ReferenceKernel& kernel, const ref::ValueMap& before,
                                       const ref::ValueMap& after, const std::string& language);

std::string editDocument(ref::ReferenceKernel& kernel, const std::string& variable, const std::string& language,
                         const ref::EditResult& edit, const ref::ValueMap& before, const ref::ValueMap& after,
                         const RunNotes& notes);

}  // namespace zeb::ddhost
