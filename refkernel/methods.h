// Running methods: the kernel's method context (method_context.cpp) over one
// run of a method, with the person behind the dialogs and the device behind
// the commands.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "refkernel/device_link.h"
#include "refkernel/kernel.h"
#include "refkernel/transcript.h"
#include "refkernel/user.h"

namespace zeb::ref {

struct RunOptions {
    UserInterface* user = nullptr;  // dialogs fail without one
    DeviceLink* link = nullptr;     // commands fail without one
    Transcript* transcript = nullptr;
    std::string language = "en";
    // The variable whose post-read or post-write action runs (SetFloatValue).
    std::string actionVariable;
    // Run as an abort method.
    bool inAbort = false;
};

// One argument or result of a call, as the body passed or was handed it:
// nothing (a collection that lists no keys), a text (a name, a prompt, or
// kMasked in place of a secret's value), a whole number (a command number, a
// mask), a truth value, a list of names (keys, abort methods), bytes (a
// status), or a value (of a variable, or the ids a dialog shows).
using CallValue = std::variant<std::monostate, std::string, std::int64_t, bool, std::vector<std::string>,
                               std::vector<std::uint8_t>, Var>;

// One call that a method body made on its method context (or on the
// component model, for `MethodContext`), as data.
struct MethodCall {
    std::string method;    // the body that made the call
    bool inAbort = false;  // that body's InAbort
    std::string builtin;
    std::vector<CallValue> args;      // as passed
    std::optional<CallValue> result;  // where the body uses the result
    std::string actionOf;             // the variable whose read or write action the body runs, if any
};

// Shown instead of a value of an access code.
inline constexpr const char* kMasked = "***";

struct RunResult {
    HRESULT hr = S_OK;
    ComError error;                 // when hr failed
    bool aborted = false;           // the user aborted the method
    std::vector<MethodCall> calls;  // in order, abort methods included
};

// One run of a method: what every context of the run shares (the method's
// own context and those of its abort methods).
class MethodRun {
public:
    MethodRun(ReferenceKernel& kernel, const RunOptions& options) : kernel_(kernel), options_(options) {}

    ReferenceKernel& kernel() { return kernel_; }
    const RunOptions& options() const { return options_; }
    Transcript* transcript() const { return options_.transcript; }

    // One QueryAbort: asks the user (every query counts), then whether the
    // method has been aborted (by this query or earlier).
    bool queryAbort();
    bool aborted() const { return aborted_; }
    void abort() { aborted_ = true; }

    // The calls of the run's bodies, in order.
    std::size_t note(MethodCall call) {
        calls_.push_back(std::move(call));
        return calls_.size() - 1;
    }
    void noteResult(std::size_t call, CallValue result) { calls_.at(call).result = std::move(result); }
    std::vector<MethodCall> takeCalls() { return std::move(calls_); }
    // Set once a body has been handed its abort list: the bodies that ask
    // for a context afterwards are its abort methods.
    void abortMethodsHandedOut() { abortMethodsOut_ = true; }
    bool inAbortMethods() const { return options_.inAbort || abortMethodsOut_; }

    // A value that the method assigns: kept when the method saves its
    // values or the device confirms it, else undone when the run ends.
    void assign(const std::string& variable, Var value);
    void confirmed(const std::string& variable) { journal_.erase(variable); }
    void save() { journal_.clear(); }
    // Undoes the assignments that were neither saved nor confirmed.
    void finish();

    DeviceLink& link();
    UserInterface& user();

private:
    ReferenceKernel& kernel_;
    RunOptions options_;
    bool aborted_ = false;
    bool abortMethodsOut_ = false;
    std::vector<MethodCall> calls_;
    std::map<std::string, std::optional<Var>> journal_;  // value before the first assignment
};

// Runs a method body through the component. The method must be registered.
RunResult runMethod(ReferenceKernel& kernel, const std::string& method, const RunOptions& options);

// A value given as text (a JSON scalar) in the type the variable holds; an
// enumeration's row or a bit enumeration's bits may be given by name
// (valueByName). Throws ComError for a value that the variable cannot hold.
Var typedValue(ReferenceKernel& kernel, const std::string& variable, const std::string& text);

// A value given by name, as the variable is computed now: for an
// enumeration the row whose text, in any of the description's languages,
// is `text` (exactly, else the one row that differs in case only); for a bit
// enumeration the bits whose texts are joined with '|' ("A|B"). Nothing for
// other types; ComError, listing the accepted values, for a name that fits
// no row.
std::optional<Var> valueByName(ReferenceKernel& kernel, const std::string& variable, const std::string& text);

}  // namespace zeb::ref
