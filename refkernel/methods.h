// Running methods: the kernel's method context (method_context.cpp) over one
// run of a method, with the person behind the dialogs and the device behind
// the commands.
#pragma once

#include <map>
#include <optional>
#include <string>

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

struct RunResult {
    HRESULT hr = S_OK;
    ComError error;        // when hr failed
    bool aborted = false;  // the user aborted the method
};

// One run of a method: what every context of the run shares (the method's
// own context and those of its abort methods).
class MethodRun {
public:
    MethodRun(ReferenceKernel& kernel, const RunOptions& options) : kernel_(kernel), options_(options) {}

    ReferenceKernel& kernel() { return kernel_; }
    const RunOptions& options() const { return options_; }
    Transcript* transcript() const { return options_.transcript; }

    // Counts a step that talks to the device or the user; true when the
    // user aborts the method at it.
    bool step();
    bool aborted() const { return aborted_; }
    void abort() { aborted_ = true; }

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
    int steps_ = 0;
    bool aborted_ = false;
    std::map<std::string, std::optional<Var>> journal_;  // value before the first assignment
};

// Runs a method body through the component. The method must be registered.
RunResult runMethod(ReferenceKernel& kernel, const std::string& method, const RunOptions& options);

// A value given as text (a JSON scalar) in the type the variable holds.
// Throws ComError for a value that the variable cannot hold.
Var typedValue(ReferenceKernel& kernel, const std::string& variable, const std::string& text);

}  // namespace zeb::ref
