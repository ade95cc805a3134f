// The kernel's state as a user gives it: the default device or an empty
// kernel, a state file (or standard input), then single values set and unset
// in the order given.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kernel/variant.h"

namespace CLI {
class App;
}

namespace zeb::ref {
class ReferenceKernel;
}

namespace zeb::ddhost {

// One --set NAME=VALUE or --unset NAME.
struct StateChange {
    enum Kind { Set, Unset } kind;
    std::string text;  // NAME=VALUE, or NAME
};

struct StateOptions {
    bool empty = false;
    std::optional<std::filesystem::path> state_file;  // "-": standard input
    std::vector<StateChange> changes;                 // in the order given

    void set(std::string nameValue) { changes.push_back({StateChange::Set, std::move(nameValue)}); }
    void unset(std::string name) { changes.push_back({StateChange::Unset, std::move(name)}); }
};

// The largest state file or standard input that is read (16 MiB).
inline constexpr std::size_t kMaxStateBytes = std::size_t{16} << 20;

// Adds --empty, --state, --set and --unset to a subcommand; every command
// that takes the kernel's state uses this one definition.
void addStateOptions(CLI::App* cmd, StateOptions& state);

// The names and values of a JSON object of NAME: value (a state file, a
// device image; "-" is standard input), read with one set of limits and
// number rules: at most kMaxStateBytes, one object of scalars, each name
// once, integers beyond 32 bits and numbers beyond a real refused, every
// message naming the file. Throws Failure.
std::vector<std::pair<std::string, nlohmann::json>> readValues(const std::filesystem::path& file,
                                                               const std::string& what);

// A JSON scalar as the kernel holds it: an integer that fits 16 bits as a
// 16-bit integer, else 32-bit; a real as a double; a text; null. Anything
// else is a Failure naming `what` (and the value, unless it is a secret's).
Var toValue(const nlohmann::json& v, const std::string& what, bool secret = false);
nlohmann::json fromValue(const Var& v);

// The value of --set NAME=VALUE: VALUE as JSON when it is a JSON scalar,
// else the text as written. Failure for an array, an object, true, false,
// or an integer beyond 32 bits.
Var setValue(const std::string& value, const std::string& what, bool secret = false);

// Applies the state to the kernel's values (names checked against the
// registered variables). Returns the names that the state file and --set
// gave values, in order, for the type check. Throws Failure (UsageError for
// a mistake on the command line).
std::vector<std::string> applyState(ref::ReferenceKernel& kernel, const StateOptions& state);

// After the registered variables were computed: a warning for each of these
// variables whose value does not fit its type as the component describes it
// (a text for a number, a fraction for a whole number, a row that the
// enumeration does not offer, a value out of range or too long).
std::vector<std::string> typeWarnings(ref::ReferenceKernel& kernel, const std::vector<std::string>& names);

}  // namespace zeb::ddhost
