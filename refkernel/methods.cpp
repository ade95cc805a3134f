/*
 * Carries one method body from its start to a RunResult, and turns typed text into kernel values.
 * A MethodRun is placed in the kernel's context and its store hook in the device link; the
 * component model then executes the body. Assignments made meanwhile pass through the run's
 * journal, from which a save or a device confirmation removes entries. What is left in the journal
 * when the body returns is undone, whether it succeeded or failed.
 */
#include "refkernel/methods.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "refkernel/method_context.h"

namespace zeb::ref {

// The flag is sticky: once set it stays set, but the user is still asked on later queries. Without
// a user the answer is just whether an abort was recorded earlier.
bool MethodRun::queryAbort() {
    if (options_.user && options_.user->abortsNow()) aborted_ = true;
    return aborted_;
}

// Only the first assignment to a variable is journaled, so the rollback reaches the value from
// before it: 5, then 7, then 9 goes back to 5. Once confirmed() or save() has dropped the entry,
// the next assignment journals the value held at that moment.
void MethodRun::assign(const std::string& variable, Var value) {
    Values& values = kernel_.values();
    if (!journal_.count(variable)) {
        const auto& all = values.all();
        auto it = all.find(variable);
        journal_[variable] = it == all.end() ? std::nullopt : std::optional<Var>(it->second);
    }
    // Must follow the journal lookup, which would otherwise record the new value as the old one.
    values.set(variable, std::move(value));
}

void MethodRun::finish() {
    for (auto& [name, before] : journal_) {
        // An empty optional means that the variable had no value at all, so it is unset instead of
        // being given an empty one.
        if (before)
            kernel_.values().set(name, *before);
        else
            kernel_.values().unset(name);
        if (Transcript* t = transcript())
            t->line("not saved: " + name + " back to " + (before ? showValue(name, *before) : std::string("no value")));
    }
    journal_.clear();
}

DeviceLink& MethodRun::link() {
    if (!options_.link) throw ComError{E_UNEXPECTED, "Kernel.Send", "no device is connected"};
    return *options_.link;
}

UserInterface& MethodRun::user() {
    if (!options_.user) throw ComError{E_UNEXPECTED, "Kernel.Dialog", "nobody is there to answer a dialog"};
    return *options_.user;
}

namespace {

// Puts a value back into a slot when a scope ends.
template <class T>
class Restore {
public:
    // The old value is moved out before the new one is moved in; the destructor puts it back on an
    // early return or an exception too.
    Restore(T& slot, T value) : slot_(slot), old_(std::move(slot)) { slot_ = std::move(value); }
    ~Restore() { slot_ = std::move(old_); }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& slot_;
    T old_;
};

}  // namespace

RunResult runMethod(ReferenceKernel& kernel, const std::string& method, const RunOptions& options) {
    if (!kernel.model()) throw ComError{E_UNEXPECTED, "Kernel", "no component attached"};
    if (!kernel.items().find(RefKey{method, kKindMethod}))
        throw ComError{ZEB_E_NOTFOUND, "Kernel.Run", "no method named " + method};
    MethodRun run(kernel, options);
    ActiveContext kernelActive(kernel.context());
    // A method that the kernel runs while another one runs (an action of a
    // variable that a reply stored) belongs to the outer run's calls too.
    MethodRun* outer = kernel.context()->run;
    // `outer` has to be read before this line replaces the pointer. Declared after `run`, this
    // guard is destroyed first, so the context gets its old pointer back while `run` still exists.
    Restore<MethodRun*> active(kernel.context()->run, &run);
    // A method may run inside another's reply (a post-read action): the outer
    // run's hook comes back when this one ends.
    DeviceLink::StoreHook outerHook = options.link ? options.link->storeHook() : DeviceLink::StoreHook{};
    UserInterface* outerUser = options.link ? options.link->user() : nullptr;
    if (options.link) {
        // A store reported by the link drops the variable's journal entry, so finish() leaves that
        // value in place.
        options.link->setStoreHook([&run](const std::string& name) { run.confirmed(name); });
        options.link->setUser(options.user);
    }

    Transcript* t = options.transcript;
    // A brief transcript names the method that was asked for, not those it runs.
    const Shown outline = t && t->depth() == 0 ? Shown::Both : Shown::Trace;
    if (t) t->line("method " + method + (options.inAbort ? " (as an abort method)" : ""), outline);
    RunResult result;
    {
        Nested in(t);
        Ptr<IUnknown> obj = kernel.registered(kKindMethod, method);
        IUnknown* raw = obj.get();
        Bool16 inAbort = options.inAbort ? kTrue : kFalse;
        // Drops error details left by earlier calls, so that those taken after a failure belong to
        // this body.
        RtClearErrorInfo();
        result.hr = kernel.model()->ExecuteMethodBody(kernel.kernel(), kernel.host(), str(method), &raw, &inAbort);
        if (failed(result.hr)) result.error = takeError(result.hr);
        run.finish();
    }
    if (options.link) {
        options.link->setStoreHook(outerHook);
        options.link->setUser(outerUser);
    }
    result.aborted = run.aborted();
    // These calls already include those of methods run inside this one, since each inner run
    // copies its list to its outer run when it ends. They therefore stand in the outer list
    // between the calls noted before and after the inner run.
    result.calls = run.takeCalls();
    if (outer)
        for (const MethodCall& c : result.calls) outer->note(c);
    if (t) {
        // A run that failed and was also aborted is reported here as failed; the result still
        // carries both facts.
        std::string end = "end " + method;
        if (failed(result.hr))
            end += ": failed: " + (result.error.source.empty() ? "" : result.error.source + ": ") +
                   result.error.description;
        else if (result.aborted)
            end += " (aborted)";
        t->line(end, outline);
    }
    return result;
}

Var typedValue(ReferenceKernel& kernel, const std::string& variable, const std::string& text) {
    auto bad = [&](const std::string& why) { return ComError{E_INVALIDARG, "Kernel.Value", variable + ": " + why}; };
    // A refused value is echoed, unless it was meant for a secret.
    const std::string shown = isSecret(variable) ? "the value" : "'" + text + "'";
    // -1 stands for a variable with no known type code; the form of the text then decides the
    // type.
    std::int32_t code = -1;
    if (Ptr<IUnknown> obj = kernel.registered(kKindVariable, variable))
        if (const Variable* v = ownAs<Variable>(obj.get()))
            if (const TypeSpec* type = ownAs<TypeSpec>(v->type())) code = type->code().value_or(-1);
    const bool textual = isTextType(code);
    // Parsing without exceptions: text that is no JSON, such as a bare word, comes back as
    // discarded and is judged below.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    // Quotes around a text are taken off, anything else is kept as typed: "12" in quotes and a
    // bare 12 both give the text 12, and 007 keeps its zeros.
    if (textual) return Var::text(parsed.is_string() ? parsed.get<std::string>() : text);
    if ((code == kEnumerated || code == kBitEnumerated) && (parsed.is_discarded() || parsed.is_string()))
        if (auto named = valueByName(kernel, variable, parsed.is_string() ? parsed.get<std::string>() : text))
            return *named;
    if (parsed.is_discarded() || parsed.is_structured() || parsed.is_null() || parsed.is_boolean())
        throw bad(shown + " is not a number");
    if (parsed.is_string()) {
        if (code == -1) return Var::text(parsed.get<std::string>());
        throw bad(shown + " is not a number");
    }
    const double n = parsed.get<double>();
    if (!std::isfinite(n)) throw bad(shown + " is not a finite number");
    // With no known type, 3.0 becomes a real and 3 goes on to the integers; a float variable takes
    // both as reals.
    if (code == kFloat || (code == -1 && parsed.is_number_float())) return Var::r8(n);
    if (std::floor(n) != n) throw bad(shown + " is not a whole number");
    // The range is checked before the cast, because converting a double outside the target's range
    // is undefined behaviour.
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
        throw bad(shown + " does not fit a 32-bit integer");
    const auto whole = static_cast<std::int32_t>(n);
    // The smallest fitting integer type is chosen: 32767 is stored as 16 bits, 32768 as 32 bits.
    if (whole >= std::numeric_limits<std::int16_t>::min() && whole <= std::numeric_limits<std::int16_t>::max())
        return Var::i2(static_cast<std::int16_t>(whole));
    return Var::i4(whole);
}

}  // namespace zeb::ref
