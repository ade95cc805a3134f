#include "refkernel/method_context.h"

#include <cmath>

namespace zeb::ref {

namespace {

template <class F>
HRESULT builtin(F&& body) noexcept {
    return guarded(std::forward<F>(body));
}

std::int16_t asInteger(const Var& v) {
    auto n = v.number();
    return n ? static_cast<std::int16_t>(static_cast<std::int32_t>(*n)) : 0;
}

std::string quote(std::string_view s) { return showValue(Var::text(s)); }

}  // namespace

MethodContext::MethodContext(Context* ctx, MethodRun* run, std::string method)
    : Base(ctx, "MethodContext"), run_(run), method_(std::move(method)), abortMethods_(make<ItemRefList>(ctx)) {
    setLabelName(method_);
    abortMethods_->setLabelName("AbortMethods(" + method_ + ")");
}

void MethodContext::say(const std::string& line) {
    if (Transcript* t = run_->transcript()) t->line(line);
}

std::string MethodContext::variable(Str name, const char* builtin) const {
    std::string n(view(name));
    if (!run_->kernel().items().find(RefKey{n, kKindVariable}))
        throw ComError{ZEB_E_NOTFOUND, std::string("Kernel.") + builtin, "no variable named " + n};
    return n;
}

void MethodContext::put(const char* builtin, const std::string& name, Var value) {
    say(std::string(builtin) + "(" + quote(name) + ", " + showValue(name, value) + ")");
    run_->assign(name, std::move(value));
}

bool MethodContext::stepAborted(const std::string& what) {
    if (!run_->step()) return false;
    say(what + " -> aborted by the user");
    return true;
}

device::Reply MethodContext::exchange(std::int16_t command, std::int16_t transaction, const char* builtin) {
    say(std::string(builtin) + "(" + std::to_string(command) + (std::string(builtin) == "SendTransaction" ? ", " + std::to_string(transaction) : "") + ")");
    Nested in(run_->transcript());
    return run_->link().exchange(command, transaction);
}

bool MethodContext::actionIsSecret() const { return isSecret(run_->options().actionVariable); }

HRESULT MethodContext::QueryAbort(Bool16* aborted) noexcept {
    return builtin([&] {
        if (!aborted) throw ComError{E_POINTER, "Kernel.QueryAbort", "no result slot"};
        *aborted = run_->aborted() ? kTrue : kFalse;
        say(std::string("QueryAbort -> ") + (run_->aborted() ? "true" : "false"));
    });
}

HRESULT MethodContext::get_AbortMethods(IDDItemRefList** out) noexcept {
    return builtin([&] {
        if (!out) throw ComError{E_POINTER, "Kernel.AbortMethods", "no result slot"};
        std::string names;
        for (const auto& r : abortMethods_->items()) names += (names.empty() ? "" : ", ") + keyOf(r.get()).name;
        say("AbortMethods -> [" + names + "]");
        *out = abortMethods_.get();
        (*out)->AddRef();
    });
}

#define ZEB_MASK_BUILTIN(Member)                                                           \
    HRESULT MethodContext::Member(std::int32_t mask, std::int32_t action) noexcept {       \
        return builtin([&] {                                                               \
            say(#Member "(" + std::to_string(mask) + ", " + std::to_string(action) + ")"); \
        });                                                                                \
    }
#define ZEB_ACTION_BUILTIN(Member)                                      \
    HRESULT MethodContext::Member(std::int32_t action) noexcept {       \
        return builtin([&] {                                            \
            say(#Member "(" + std::to_string(action) + ")");            \
        });                                                             \
    }
ZEB_MASK_BUILTIN(SetStatusMask)
ZEB_MASK_BUILTIN(SetSecondStatusMask)
ZEB_ACTION_BUILTIN(SetCodeAction)
ZEB_ACTION_BUILTIN(SetSecondCodeAction)
#undef ZEB_MASK_BUILTIN
#undef ZEB_ACTION_BUILTIN

HRESULT MethodContext::Acknowledge(Str text, const Variant&, std::int32_t* result) noexcept {
    return builtin([&] {
        const std::string shown = "Acknowledge(" + quote(view(text)) + ")";
        if (result) *result = 0;
        if (stepAborted(shown)) return;
        if (!run_->user().acknowledge(std::string(view(text)))) {
            run_->abort();
            say(shown + " -> aborted by the user");
            return;
        }
        say(shown + " -> acknowledged");
    });
}

HRESULT MethodContext::AddAbortMethod(Str methodName, Bool16* ok) noexcept {
    return builtin([&] {
        std::string name(view(methodName));
        if (!run_->kernel().items().find(RefKey{name, kKindMethod}))
            throw ComError{ZEB_E_NOTFOUND, "Kernel.AddAbortMethod", "no method named " + name};
        auto ref = make<ItemRef>(context());
        ref->init(name, kKindMethod);
        ref->setLabelName(name + "," + std::to_string(kKindMethod));
        abortMethods_->append(ref.get());
        if (ok) *ok = kTrue;
        say("AddAbortMethod(" + quote(name) + ")");
    });
}

HRESULT MethodContext::AssignFloat(Str variableName, float value, Bool16* ok) noexcept {
    return builtin([&] {
        std::string name = variable(variableName, "AssignFloat");
        put("AssignFloat", name, Var::r4(value));
        if (ok) *ok = kTrue;
    });
}

HRESULT MethodContext::PutInteger(Str variableName, std::int16_t value, Bool16* ok) noexcept {
    return builtin([&] {
        std::string name = variable(variableName, "PutInteger");
        put("PutInteger", name, Var::i2(value));
        if (ok) *ok = kTrue;
    });
}

HRESULT MethodContext::AssignInteger(Str variableName, std::int16_t value, Bool16* ok) noexcept {
    return builtin([&] {
        std::string name = variable(variableName, "AssignInteger");
        put("AssignInteger", name, Var::i2(value));
        if (ok) *ok = kTrue;
    });
}

HRESULT MethodContext::AssignVariable(Str destinationName, Str sourceName, Bool16* ok) noexcept {
    return builtin([&] {
        std::string dest = variable(destinationName, "AssignVariable");
        std::string source = variable(sourceName, "AssignVariable");
        Var v = run_->kernel().values().get(source);
        say("AssignVariable(" + quote(dest) + ", " + quote(source) + ") -> " + showValue(dest, v));
        run_->assign(dest, std::move(v));
        if (ok) *ok = kTrue;
    });
}

HRESULT MethodContext::IntegerValue(Str variableName, std::int16_t* value) noexcept {
    return builtin([&] {
        std::string name = variable(variableName, "IntegerValue");
        if (!value) throw ComError{E_POINTER, "Kernel.IntegerValue", "no result slot"};
        Var v = run_->kernel().values().get(name);
        *value = asInteger(v);
        say("IntegerValue(" + quote(name) + ") -> " + showValue(name, Var::i2(*value)));
    });
}

HRESULT MethodContext::StatusValue(Str variableName, std::int16_t* value) noexcept {
    return builtin([&] {
        std::string name = variable(variableName, "StatusValue");
        if (!value) throw ComError{E_POINTER, "Kernel.StatusValue", "no result slot"};
        *value = asInteger(run_->kernel().values().get(name));
        say("StatusValue(" + quote(name) + ") -> " + std::to_string(*value));
    });
}

HRESULT MethodContext::FloatValue(Str variableName, double* value) noexcept {
    return builtin([&] {
        std::string name = variable(variableName, "FloatValue");
        if (!value) throw ComError{E_POINTER, "Kernel.FloatValue", "no result slot"};
        *value = run_->kernel().values().get(name).number().value_or(0.0);
        say("FloatValue(" + quote(name) + ") -> " + showValue(name, Var::r8(*value)));
    });
}

HRESULT MethodContext::SetFloatValue(double value, double* result) noexcept {
    return builtin([&] {
        const std::string& name = run_->options().actionVariable;
        if (name.empty())
            throw ComError{E_UNEXPECTED, "Kernel.SetFloatValue", "no variable's read or write action is running"};
        // The action's own variable takes the value directly.
        run_->kernel().values().set(name, Var::r8(value));
        if (result) *result = value;
        say("SetFloatValue(" + showValue(name, Var::r8(value)) + ") -> " + name);
    });
}

HRESULT MethodContext::PromptValue(Str prompt, const Variant&, Str variableName, std::int32_t* result) noexcept {
    return builtin([&] {
        std::string name = variable(variableName, "PromptValue");
        if (result) *result = 0;
        const std::string shown = "PromptValue(" + quote(view(prompt)) + ", " + quote(name) + ")";
        if (stepAborted(shown)) return;
        const std::string offered = showValue(name, run_->kernel().values().get(name));
        bool aborted = false;
        std::optional<std::string> answer = run_->user().prompt(std::string(view(prompt)), offered, aborted);
        if (aborted) {
            run_->abort();
            say(shown + " -> aborted by the user");
            return;
        }
        if (!answer) {
            say(shown + " -> keeps " + offered);
            return;
        }
        Var v = typedValue(run_->kernel(), name, *answer);
        say(shown + " -> " + showValue(name, v));
        run_->assign(name, std::move(v));
    });
}

HRESULT MethodContext::Send(std::int16_t commandNumber, IDDStringBuffer* status, std::int32_t* result) noexcept {
    return builtin([&] {
        if (result) *result = 0;
        if (stepAborted("Send(" + std::to_string(commandNumber) + ")")) return;
        device::CommandLayout c = run_->link().layout(commandNumber);
        std::int16_t transaction = c.transactions.empty() ? 0 : c.transactions.front().number;
        device::Reply reply = exchange(commandNumber, transaction, "Send");
        // The status bytes: response code, device status, communication status.
        std::string bytes(3, '\0');
        for (std::size_t i = 0; i < 2 && i < reply.values.size(); ++i)
            bytes[i] = static_cast<char>(static_cast<std::uint8_t>(reply.values[i].number().value_or(0)));
        if (status) ck(status->put_Text(Str{bytes.data(), static_cast<std::uint32_t>(bytes.size())}));
    });
}

HRESULT MethodContext::SendCommand(std::int16_t commandNumber, std::int32_t* result) noexcept {
    return builtin([&] {
        if (result) *result = 0;
        if (stepAborted("SendCommand(" + std::to_string(commandNumber) + ")")) return;
        device::CommandLayout c = run_->link().layout(commandNumber);
        std::int16_t transaction = c.transactions.empty() ? 0 : c.transactions.front().number;
        exchange(commandNumber, transaction, "SendCommand");
    });
}

HRESULT MethodContext::SendTransaction(std::int16_t commandNumber, std::int16_t transaction, std::int32_t* result) noexcept {
    return builtin([&] {
        if (result) *result = 0;
        if (stepAborted("SendTransaction(" + std::to_string(commandNumber) + ", " + std::to_string(transaction) + ")"))
            return;
        exchange(commandNumber, transaction, "SendTransaction");
    });
}

HRESULT MethodContext::DisplayResponseStatus(std::int16_t commandNumber, std::int16_t code) noexcept {
    return builtin([&] {
        const std::string shown = "DisplayResponseStatus(" + std::to_string(commandNumber) + ", " + std::to_string(code) + ")";
        if (stepAborted(shown)) return;
        device::CommandLayout c = run_->link().layout(commandNumber);
        const device::ResponseCode* rc = c.code(code);
        std::string text = rc ? localText(rc->description, run_->options().language)
                              : "response code " + std::to_string(code);
        if (!run_->user().acknowledge(text)) {
            run_->abort();
            say(shown + " " + quote(text) + " -> aborted by the user");
            return;
        }
        say(shown + " " + quote(text) + " -> acknowledged");
    });
}

HRESULT MethodContext::SaveValues(std::int32_t* result) noexcept {
    return builtin([&] {
        run_->save();
        if (result) *result = 0;
        say("SaveValues()");
    });
}

HRESULT MethodContext::LocalText(Str text, BStr* out) noexcept {
    return builtin([&] {
        if (!out) throw ComError{E_POINTER, "Kernel.LocalText", "no result slot"};
        std::string local = localText(view(text), run_->options().language);
        say("LocalText -> " + quote(local));
        *out = allocText(local);
    });
}

HRESULT MethodContext::BindLocals(IKeyedCollection** locals) noexcept {
    return builtin([&] {
        std::int32_t count = 0;
        if (locals && *locals) ck((*locals)->get_Count(&count));
        say("BindLocals(" + std::to_string(count) + " locals)");
    });
}

HRESULT MethodContext::get_Version(std::int32_t* out) noexcept {
    if (!out) return E_POINTER;
    *out = 1;
    return S_OK;
}

}  // namespace zeb::ref
