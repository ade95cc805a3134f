// ddhost why: why an item is shown as it is under the kernel's state, from
// the calls the component makes on the kernel while it answers.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ddhost/host.h"

namespace zeb::ddhost {

// The explanation as data (format ddhost-why/1). Throws UsageError when no
// variable, menu or method has that name.
nlohmann::json explainItem(ref::ReferenceKernel& kernel, const std::string& name, const std::string& lang);
void writeWhyText(const nlohmann::json& why, std::ostream& out);

// Why a variable is not valid now, in one line (the rule and the values it
// read); nothing when it is valid.
std::optional<std::string> whyNotValid(ref::ReferenceKernel& kernel, const std::string& variable,
                                       const std::string& lang);

}  // namespace zeb::ddhost
