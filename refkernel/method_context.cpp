/*
 * Carries out the builtins that a running method body calls, on behalf of one MethodRun. A typical
 * builtin checks its names and slots, notes the call, acts on the kernel's values, the user or the
 * device link, and writes the outcome to the transcript. The run is the shared state: values,
 * abort flag, options and list of calls are reached through it. Within the context, dialog_ links
 * a dialog to the step line written about its answer, and abortMethods_ collects what
 * AddAbortMethod adds until get_AbortMethods hands it out. Errors are thrown as ComError inside a
 * builtin and end at the guard around its body.
 */
#include "refkernel/method_context.h"

#include <cmath>

#include "refkernel/edit.h"

namespace zeb::ref {

namespace {

// The methods of the context are noexcept, so an exception that left one would end the process.
// Running each body through this one function keeps throwing legal inside the lambdas.
template <class F>
HRESULT builtin(F&& body) noexcept {
    return guarded(std::forward<F>(body));
}

// The value as a 16-bit integer: the whole part, its low 16 bits; 0 for a
// value that is no number (or NaN, or infinite).
std::int16_t asInteger(const Var& v) {
    // For example 70000.5 has the whole part 70000 and gives 4464 (70000 - 65536), and 40000 gives
    // -25536, because the low 16 bits are read as a signed number.
    auto n = v.number();
    return n ? static_cast<std::int16_t>(wrappedWhole(*n)) : std::int16_t{0};
}

// Goes through Var so that names and texts in the transcript are quoted just as text values are.
std::string quote(std::string_view s) { return showValue(Var::text(s)); }

CallValue textArg(Str s) { return utf8Text(s); }

// The keys of a keyed collection in the order they were added, read through
// the kernel's own interface; nothing for a collection that does not offer it.
CallValue keysOf(IKeyedCollection* locals) {
    if (!locals) return {};
    Ptr<IKeyedCollectionKeys> keys;
    // The public interface finds items by key and cannot list its keys, so the second interface is
    // asked for. A collection without it is no error: the call is then noted with an empty value.
    if (failed(locals->QueryInterface(iidOf<IKeyedCollectionKeys>(), reinterpret_cast<void**>(keys.put())))) return {};
    std::int32_t count = 0;
    ck(locals->get_Count(&count));
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < count; ++i) {
        // A fresh Text for each key, so that put() hands out an empty holder every time. A failing
        // get_Key ends the whole listing through ck instead of leaving a gap in it.
        Text key;
        ck(keys->get_Key(i, key.put()));
        out.push_back(key.str());
    }
    return out;
}

}  // namespace

// The body asks the component model for its context once, first of all; the
// context notes that call as the body's first.
MethodContext::MethodContext(Context* ctx, MethodRun* run, std::string method)
    : Base(ctx, "MethodContext"),
      run_(run),
      method_(std::move(method)),
      inAbort_(run->inAbortMethods()),
      abortMethods_(make<ItemRefList>(ctx)) {
    // Uses the member, since the parameter method has been moved from by now.
    setLabelName(method_);
    abortMethods_->setLabelName("AbortMethods(" + method_ + ")");
    note("MethodContext");
}

// Adds to the given arguments what holds for the moment of the call: the method, whether it
// belongs to the abort methods (fixed when the context was made) and the current action variable.
// The result may stay empty; Send uses the returned index to supply it later.
std::size_t MethodContext::note(const char* builtin, std::vector<CallValue> args, std::optional<CallValue> result) {
    return run_->note(
        MethodCall{method_, inAbort_, builtin, std::move(args), std::move(result), run_->options().actionVariable});
}

CallValue MethodContext::shown(const std::string& variable, const Var& value) const {
    return isSecret(variable) ? CallValue(std::string(kMasked)) : CallValue(value);
}

// A run may have no transcript; the line is then dropped, while note still records the call.
void MethodContext::say(const std::string& line) {
    if (Transcript* t = run_->transcript()) t->line(line);
}

void MethodContext::step(const std::string& line) {
    if (Transcript* t = run_->transcript()) t->line(line, Shown::Step);
}

std::string MethodContext::variable(Str name, const char* builtin) const {
    // The key holds name and kind, so a menu or method of the same name does not count as a
    // variable. Builtins call this before note, and a call with an unknown name therefore fails
    // without an entry in the list.
    std::string n = utf8Text(name);
    if (!run_->kernel().items().find(RefKey{n, kKindVariable}))
        throw ComError{ZEB_E_NOTFOUND, std::string("Kernel.") + builtin, "no variable named " + n};
    return n;
}

void MethodContext::put(const char* builtin, const std::string& name, Var value) {
    // Written before the assignment because the next line moves the value away.
    say(std::string(builtin) + "(" + quote(name) + ", " + showValue(name, value) + ")");
    run_->assign(name, std::move(value));
}

// Returns normally, so the builtin ends without an error and the body learns of the abort by
// asking QueryAbort. The step line is built from dialog_, which callers must set before they ask
// the user.
void MethodContext::abortedAt(const std::string& shownStep) {
    run_->abort();
    say(shownStep + " -> aborted by the user");
    step(dialog_ + " -> aborted by the user");
}

device::Reply MethodContext::exchange(std::int16_t command, std::int16_t transaction, const char* builtin) {
    // The transaction number is shown just for SendTransaction, where the body chose it; the other
    // senders pick it themselves. The comparison goes through std::string because two char
    // pointers would be compared by address.
    say(std::string(builtin) + "(" + std::to_string(command) +
        (std::string(builtin) == "SendTransaction" ? ", " + std::to_string(transaction) : "") + ")");
    // Has to exist before the exchange starts and lives until the reply is there, so it spans
    // everything the link does in between.
    Nested in(run_->transcript());
    return run_->link().exchange(command, transaction);
}

bool MethodContext::actionIsSecret() const { return isSecret(run_->options().actionVariable); }

HRESULT MethodContext::QueryAbort(Bool16* aborted) noexcept {
    return builtin([&] {
        if (!aborted) throw ComError{E_POINTER, "Kernel.QueryAbort", "no result slot"};
        // Read before queryAbort, which may itself turn the answer to true. A change from false to
        // true marks the place of the abort and gives one step line; a later query finds before
        // already true and writes a plain "true" with no further step.
        const bool before = run_->aborted();
        const bool now = run_->queryAbort();
        *aborted = now ? kTrue : kFalse;
        note("QueryAbort", {}, now);
        say(std::string("QueryAbort -> ") + (now ? (before ? "true" : "true (the user aborts here)") : "false"));
        if (now && !before) step("abort: the user aborts here");
    });
}

HRESULT MethodContext::get_AbortMethods(IDDItemRefList** out) noexcept {
    return builtin([&] {
        if (!out) throw ComError{E_POINTER, "Kernel.AbortMethods", "no result slot"};
        std::string names;
        std::vector<std::string> list;
        for (const auto& r : abortMethods_->items()) {
            list.push_back(keyOf(r.get()).name);
            names += (names.empty() ? "" : ", ") + keyOf(r.get()).name;
        }
        // The vector is moved into the list of calls, which is why the names were also joined into
        // a string for the transcript.
        note("AbortMethods", {}, std::move(list));
        say("AbortMethods -> [" + names + "]");
        *out = abortMethods_.get();
        (*out)->AddRef();
        // By now the caller holds its own reference to the live list, not to a copy, so a method
        // added later shows up there as well. The run is told last, once the out pointer is
        // filled.
        run_->abortMethodsHandedOut();
    });
}

// These builtins note and write their numbers and change nothing else in the context. #Member
// turns the method name into the noted text, so the two cannot drift apart.
#define ZEB_MASK_BUILTIN(Member)                                                           \
    HRESULT MethodContext::Member(std::int32_t mask, std::int32_t action) noexcept {       \
        return builtin([&] {                                                               \
            note(#Member, {std::int64_t{mask}, std::int64_t{action}});                     \
            say(#Member "(" + std::to_string(mask) + ", " + std::to_string(action) + ")"); \
        });                                                                                \
    }
#define ZEB_ACTION_BUILTIN(Member)                                \
    HRESULT MethodContext::Member(std::int32_t action) noexcept { \
        return builtin([&] {                                      \
            note(#Member, {std::int64_t{action}});                \
            say(#Member "(" + std::to_string(action) + ")");      \
        });                                                       \
    }
ZEB_MASK_BUILTIN(SetStatusMask)
ZEB_MASK_BUILTIN(SetSecondStatusMask)
ZEB_ACTION_BUILTIN(SetCodeAction)
ZEB_ACTION_BUILTIN(SetSecondCodeAction)
#undef ZEB_MASK_BUILTIN
#undef ZEB_ACTION_BUILTIN

HRESULT MethodContext::Acknowledge(Str text, const Variant& ids, std::int32_t* result) noexcept {
    return builtin([&] {
        note("Acknowledge", {textArg(text), Var(ids)});
        const std::string shownStep = "Acknowledge(" + quote(utf8Text(text)) + ")";
        // Set before the dialog opens, since both abortedAt and the step line below read it.
        dialog_ = "dialog " + quote(utf8Text(text));
        // Filled before the user is asked, so the result is 0 after an abort too.
        if (result) *result = 0;
        if (!run_->user().acknowledge(utf8Text(text))) return abortedAt(shownStep);
        say(shownStep + " -> acknowledged");
        step(dialog_ + " -> acknowledged");
    });
}

HRESULT MethodContext::AddAbortMethod(Str methodName, Bool16* ok) noexcept {
    return builtin([&] {
        // Noted before the lookup, so an unknown method name fails but leaves its entry in the
        // list of calls.
        note("AddAbortMethod", {textArg(methodName)});
        std::string name = utf8Text(methodName);
        if (!run_->kernel().items().find(RefKey{name, kKindMethod}))
            throw ComError{ZEB_E_NOTFOUND, "Kernel.AddAbortMethod", "no method named " + name};
        auto ref = make<ItemRef>(context());
        ref->init(name, kKindMethod);
        abortMethods_->append(ref.get());
        if (ok) *ok = kTrue;
        say("AddAbortMethod(" + quote(name) + ")");
    });
}

HRESULT MethodContext::AssignFloat(Str variableName, float value, Bool16* ok) noexcept {
    return builtin([&] {
        std::string name = variable(variableName, "AssignFloat");
        // Noted before the assignment: if that fails, the call is still listed and *ok stays
        // untouched. Var::r4 keeps the value a 4-byte float instead of widening it.
        note("AssignFloat", {name, shown(name, Var::r4(value))});
        put("AssignFloat", name, Var::r4(value));
        if (ok) *ok = kTrue;
    });
}

HRESULT MethodContext::PutInteger(Str variableName, std::int16_t value, Bool16* ok) noexcept {
    return builtin([&] {
        // The same steps as AssignFloat with a 2-byte integer; AssignInteger differs from this one
        // in nothing but the name it records.
        std::string name = variable(variableName, "PutInteger");
        note("PutInteger", {name, shown(name, Var::i2(value))});
        put("PutInteger", name, Var::i2(value));
        if (ok) *ok = kTrue;
    });
}

HRESULT MethodContext::AssignInteger(Str variableName, std::int16_t value, Bool16* ok) noexcept {
    return builtin([&] {
        std::string name = variable(variableName, "AssignInteger");
        note("AssignInteger", {name, shown(name, Var::i2(value))});
        put("AssignInteger", name, Var::i2(value));
        if (ok) *ok = kTrue;
    });
}

HRESULT MethodContext::AssignVariable(Str destinationName, Str sourceName, Bool16* ok) noexcept {
    return builtin([&] {
        std::string dest = variable(destinationName, "AssignVariable");
        std::string source = variable(sourceName, "AssignVariable");
        note("AssignVariable", {dest, source});
        // The source's value goes over as it is held, with no conversion to the destination's type
        // here. The list of calls gets the two names and not the value.
        Var v = run_->kernel().values().get(source);
        say("AssignVariable(" + quote(dest) + ", " + quote(source) + ") -> " + showValue(dest, v));
        run_->assign(dest, std::move(v));
        if (ok) *ok = kTrue;
    });
}

HRESULT MethodContext::IntegerValue(Str variableName, std::int16_t* value) noexcept {
    return builtin([&] {
        std::string name = variable(variableName, "IntegerValue");
        // The name is checked first, so an unknown variable is reported as not found even when the
        // slot is null as well.
        if (!value) throw ComError{E_POINTER, "Kernel.IntegerValue", "no result slot"};
        Var v = run_->kernel().values().get(name);
        *value = asInteger(v);
        // Noted after the read, unlike the assigning builtins, because the entry carries the
        // result. A read that fails leaves no entry.
        note("IntegerValue", {name}, shown(name, Var::i2(*value)));
        say("IntegerValue(" + quote(name) + ") -> " + showValue(name, Var::i2(*value)));
    });
}

HRESULT MethodContext::StatusValue(Str variableName, std::int16_t* value) noexcept {
    return builtin([&] {
        std::string name = variable(variableName, "StatusValue");
        if (!value) throw ComError{E_POINTER, "Kernel.StatusValue", "no result slot"};
        *value = asInteger(run_->kernel().values().get(name));
        note("StatusValue", {name}, shown(name, Var::i2(*value)));
        say("StatusValue(" + quote(name) + ") -> " + std::to_string(*value));
    });
}

HRESULT MethodContext::FloatValue(Str variableName, double* value) noexcept {
    return builtin([&] {
        // A value that is no number reads as 0.0. There is no cut to 16 bits: 70000 stays 70000.0
        // here, where IntegerValue gives 4464.
        std::string name = variable(variableName, "FloatValue");
        if (!value) throw ComError{E_POINTER, "Kernel.FloatValue", "no result slot"};
        *value = run_->kernel().values().get(name).number().value_or(0.0);
        note("FloatValue", {name}, shown(name, Var::r8(*value)));
        say("FloatValue(" + quote(name) + ") -> " + showValue(name, Var::r8(*value)));
    });
}

HRESULT MethodContext::SetFloatValue(double value, double* result) noexcept {
    return builtin([&] {
        const std::string& name = run_->options().actionVariable;
        note("SetFloatValue", {shown(name, Var::r8(value))});
        // An empty name means that no read or write action is running, so there is no variable to
        // take the value. The call has been noted by then and stays in the list.
        if (name.empty())
            throw ComError{E_UNEXPECTED, "Kernel.SetFloatValue", "no variable's read or write action is running"};
        // The action's own variable takes the value directly.
        run_->kernel().values().set(name, Var::r8(value));
        if (result) *result = value;
        say("SetFloatValue(" + showValue(name, Var::r8(value)) + ") -> " + name);
    });
}

HRESULT MethodContext::PromptValue(Str prompt, const Variant& ids, Str variableName, std::int32_t* result) noexcept {
    return builtin([&] {
        std::string name = variable(variableName, "PromptValue");
        note("PromptValue", {textArg(prompt), Var(ids), name});
        if (result) *result = 0;
        const std::string shownStep = "PromptValue(" + quote(utf8Text(prompt)) + ", " + quote(name) + ")";
        const std::string& lang = run_->options().language;
        Prompt asked = promptFor(run_->kernel(), name, lang);
        // promptFor fills in what follows from the variable; the text of the body and the current
        // value are then put over it.
        asked.text = utf8Text(prompt);
        asked.offered = showValue(name, run_->kernel().values().get(name));
        dialog_ = "prompt " + quote(asked.text) + " for " + asked.field();
        bool aborted = false;
        std::optional<std::string> answer = run_->user().prompt(asked, aborted);
        // There are three outcomes, and the abort must be tested first, as it need not come with
        // an answer. No answer keeps the current value and assigns nothing; an answer is checked
        // and then assigned.
        if (aborted) return abortedAt(shownStep);
        if (!answer) {
            say(shownStep + " -> keeps " + asked.offered);
            step(dialog_ + " -> keeps " + valueInWords(run_->kernel(), name, run_->kernel().values().get(name), lang));
            return;
        }
        // An empty string from misfit means that the answer fits. Otherwise the builtin fails with
        // the reason and the variable keeps its value.
        if (const std::string why = asked.misfit(*answer); !why.empty())
            throw ComError{E_INVALIDARG, "Kernel.PromptValue", name + ": " + why};
        Var v = typedValue(run_->kernel(), name, *answer);
        say(shownStep + " -> " + showValue(name, v));
        step(dialog_ + " -> " + valueInWords(run_->kernel(), name, v, lang));
        run_->assign(name, std::move(v));
    });
}

HRESULT MethodContext::Send(std::int16_t commandNumber, IDDStringBuffer* status, std::int32_t* result) noexcept {
    return builtin([&] {
        // The index is kept because the status bytes are known only after the exchange. If the
        // exchange fails, the entry remains without a result.
        const std::size_t call = note("Send", {std::int64_t{commandNumber}, std::string("status")});
        if (result) *result = 0;
        device::CommandLayout c = run_->link().layout(commandNumber);
        // The body gives no transaction, so the first one of the layout is used: with transactions
        // 1 and 2 that is 1, and with none it is 0.
        std::int16_t transaction = c.transactions.empty() ? std::int16_t{0} : c.transactions.front().number;
        device::Reply reply = exchange(commandNumber, transaction, "Send");
        // The status bytes: response code, device status, communication status.
        std::string bytes(3, '\0');
        // The first two reply values fill bytes 0 and 1, and the third byte stays 0. A reply with
        // a single value leaves byte 1 at 0 as well.
        for (std::size_t i = 0; i < 2 && i < reply.values.size(); ++i)
            bytes[i] = static_cast<char>(static_cast<std::uint8_t>(reply.values[i].number().value_or(0)));
        // The kernel's own buffer takes the bytes as they are; another implementation can be
        // reached only through put_Text, so there they travel as text.
        if (StringBuffer* own = status ? ownAs<StringBuffer>(status) : nullptr)
            own->putBytes(bytes);
        else if (status)
            ck(status->put_Text(str(bytes)));
        run_->noteResult(call, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    });
}

HRESULT MethodContext::SendCommand(std::int16_t commandNumber, std::int32_t* result) noexcept {
    return builtin([&] {
        note("SendCommand", {std::int64_t{commandNumber}});
        if (result) *result = 0;
        device::CommandLayout c = run_->link().layout(commandNumber);
        std::int16_t transaction = c.transactions.empty() ? std::int16_t{0} : c.transactions.front().number;
        // The reply is dropped; a body that needs the status bytes uses Send.
        exchange(commandNumber, transaction, "SendCommand");
    });
}

HRESULT MethodContext::SendTransaction(std::int16_t commandNumber, std::int16_t transaction,
                                       std::int32_t* result) noexcept {
    return builtin([&] {
        note("SendTransaction", {std::int64_t{commandNumber}, std::int64_t{transaction}});
        if (result) *result = 0;
        exchange(commandNumber, transaction, "SendTransaction");
    });
}

HRESULT MethodContext::DisplayResponseStatus(std::int16_t commandNumber, std::int16_t code) noexcept {
    return builtin([&] {
        note("DisplayResponseStatus", {std::int64_t{commandNumber}, std::int64_t{code}});
        device::CommandLayout c = run_->link().layout(commandNumber);
        const device::ResponseCode* rc = c.code(code);
        // A code that the command does not list has no description, so code 5 is shown as
        // "response code 5".
        std::string description =
            rc ? localText(rc->description, run_->options().language) : "response code " + std::to_string(code);
        const std::string shownStep = "DisplayResponseStatus(" + std::to_string(commandNumber) + ", " +
                                      std::to_string(code) + ") " + quote(description);
        dialog_ = "command " + std::to_string(commandNumber) + " answered " + std::to_string(code) + ": dialog " +
                  quote(description);
        if (!run_->user().acknowledge(description)) return abortedAt(shownStep);
        say(shownStep + " -> acknowledged");
        step(dialog_ + " -> acknowledged");
    });
}

HRESULT MethodContext::SaveValues(std::int32_t* result) noexcept {
    return builtin([&] {
        note("SaveValues");
        // If saving fails, the call is already in the list, but the transcript gets no line and
        // the result is not set.
        run_->save();
        if (result) *result = 0;
        say("SaveValues()");
    });
}

HRESULT MethodContext::LocalText(Str text, BStr* out) noexcept {
    return builtin([&] {
        if (!out) throw ComError{E_POINTER, "Kernel.LocalText", "no result slot"};
        std::string local = localText(utf8Text(text), run_->options().language);
        note("LocalText", {textArg(text)}, local);
        say("LocalText -> " + quote(local));
        *out = allocText(local);
    });
}

HRESULT MethodContext::BindLocals(IKeyedCollection** locals) noexcept {
    return builtin([&] {
        // The collection is only read, and *locals is never replaced. A null pointer at either
        // level counts as no locals.
        note("BindLocals", {keysOf(locals ? *locals : nullptr)});
        std::int32_t count = 0;
        if (locals && *locals) ck((*locals)->get_Count(&count));
        say("BindLocals(" + std::to_string(count) + " locals)");
    });
}

HRESULT MethodContext::get_Version(std::int32_t* out) noexcept {
    return builtin([&] {
        note("Version", {}, std::int64_t{1});
        if (!out) throw ComError{E_POINTER, "Kernel.Version", "no result slot"};
        *out = 1;
    });
}

}  // namespace zeb::ref
