// The method context that the kernel hands to a running method body: the
// builtins, each noted in the run's list of calls (MethodRun::note) and
// written to the run's transcript.
#pragma once

#include "refkernel/methods.h"
#include "refkernel/objects.h"

namespace zeb::ref {

class MethodContext final : public Object<MethodContext, IDDMethodContext, IDDMethodContextEx>, public Base {
public:
    MethodContext(Context* ctx, MethodRun* run, std::string method);

    HRESULT ZEB_CALL QueryAbort(Bool16* aborted) noexcept override;
    HRESULT ZEB_CALL get_AbortMethods(IDDItemRefList** out) noexcept override;
    HRESULT ZEB_CALL SetStatusMask(std::int32_t mask, std::int32_t action) noexcept override;
    HRESULT ZEB_CALL SetCodeAction(std::int32_t action) noexcept override;
    HRESULT ZEB_CALL SetSecondStatusMask(std::int32_t mask, std::int32_t action) noexcept override;
    HRESULT ZEB_CALL SetSecondCodeAction(std::int32_t action) noexcept override;
    HRESULT ZEB_CALL Acknowledge(Str text, const Variant& ids, std::int32_t* result) noexcept override;
    HRESULT ZEB_CALL AddAbortMethod(Str methodName, Bool16* ok) noexcept override;
    HRESULT ZEB_CALL AssignFloat(Str variableName, float value, Bool16* ok) noexcept override;
    HRESULT ZEB_CALL PutInteger(Str variableName, std::int16_t value, Bool16* ok) noexcept override;
    HRESULT ZEB_CALL AssignInteger(Str variableName, std::int16_t value, Bool16* ok) noexcept override;
    HRESULT ZEB_CALL AssignVariable(Str destinationName, Str sourceName, Bool16* ok) noexcept override;
    HRESULT ZEB_CALL IntegerValue(Str variableName, std::int16_t* value) noexcept override;
    HRESULT ZEB_CALL StatusValue(Str variableName, std::int16_t* value) noexcept override;
    HRESULT ZEB_CALL FloatValue(Str variableName, double* value) noexcept override;
    HRESULT ZEB_CALL SetFloatValue(double value, double* result) noexcept override;
    HRESULT ZEB_CALL PromptValue(Str prompt, const Variant& ids, Str variableName,
                                 std::int32_t* result) noexcept override;
    HRESULT ZEB_CALL Send(std::int16_t commandNumber, IDDStringBuffer* status, std::int32_t* result) noexcept override;
    HRESULT ZEB_CALL SendCommand(std::int16_t commandNumber, std::int32_t* result) noexcept override;
    HRESULT ZEB_CALL SendTransaction(std::int16_t commandNumber, std::int16_t transaction,
                                     std::int32_t* result) noexcept override;
    HRESULT ZEB_CALL DisplayResponseStatus(std::int16_t commandNumber, std::int16_t code) noexcept override;
    HRESULT ZEB_CALL SaveValues(std::int32_t* result) noexcept override;
    HRESULT ZEB_CALL LocalText(Str text, BStr* out) noexcept override;
    HRESULT ZEB_CALL BindLocals(IKeyedCollection** locals) noexcept override;
    HRESULT ZEB_CALL get_Version(std::int32_t* out) noexcept override;

    // Whether the variable of the running read or write action is secret.
    bool actionIsSecret() const;

private:
    void say(const std::string& line);
    // A step a person follows, shown by a brief transcript.
    void step(const std::string& line);
    // Notes a call of the body; its index in the run's list.
    std::size_t note(const char* builtin, std::vector<CallValue> args = {},
                     std::optional<CallValue> result = std::nullopt);
    // A value as it appears in the list of calls: masked for an access code.
    CallValue shown(const std::string& variable, const Var& value) const;
    // A variable of the description, or a ComError naming the builtin.
    std::string variable(Str name, const char* builtin) const;
    void put(const char* builtin, const std::string& name, Var value);
    // A dialog answered with an abort: the method's next abort query reports it.
    void abortedAt(const std::string& shownStep);
    device::Reply exchange(std::int16_t command, std::int16_t transaction, const char* builtin);

    MethodRun* run_;
    std::string method_;
    std::string dialog_;  // the dialog on show, as a brief transcript names it
    bool inAbort_;
    Ptr<ItemRefList> abortMethods_;
};

}  // namespace zeb::ref
