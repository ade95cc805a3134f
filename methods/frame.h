// What every method body shares: its locals, its method context, the abort
// check, the two dialog idioms, the parameter transfer and the mask resets.
// A body is a short list of steps on a Frame; a step after which an abort
// check finds the method aborted runs the abort methods and ends the body
// (the Frame throws Ended, which the body's entry catches).
#pragma once

#include <cstdint>

#include "kernel/com.h"
#include "shell/dispatch.h"

namespace zeb::methods {

// The locals a body declares.
enum Local : unsigned {
    kNoLocals = 0,
    kStatus = 1u << 0,       // status buffer, 3 characters
    kDispString1 = 1u << 1,  // disp_string1, 60 characters
    kDispString2 = 1u << 2,  // disp_string2, 60 characters
    kSlen1 = 1u << 3,        // slen1 = 60
    kSlen2 = 1u << 4,        // slen2 = 60
};

// The orders in which bodies reset the four masks.
enum class MaskOrder {
    StatusFirst,  // SetStatusMask, SetCodeAction, SetSecondStatusMask, SetSecondCodeAction
    CodeFirst,    // SetCodeAction, SetStatusMask, SetSecondCodeAction, SetSecondStatusMask
    CodesFirst,   // SetCodeAction, SetSecondCodeAction, SetStatusMask, SetSecondStatusMask
};

inline constexpr std::int16_t kReadParameter = 174;
inline constexpr std::int16_t kWriteParameter = 175;

// The body ended after an abort.
struct Ended {};

class Frame {
public:
    // Creates and sizes the locals, then obtains the method context (and its
    // second interface, which no body calls).
    Frame(const shell::Call& call, unsigned locals);

    IDDMethodContext* context() const { return context_.get(); }

    // Abort check: when the method was aborted and is not itself running as
    // an abort method, runs the abort methods in order and ends the body.
    void check();

    void masks(MaskOrder order);
    // AssignInteger("varIdx11", number), SendTransaction(command, 1), check.
    void transfer(std::int16_t number, std::int16_t command);
    // The acknowledge idiom: the local text of `text` shown until acknowledged.
    void show(const char* text);
    // The prompt idiom: the user enters a new value of `variable`.
    void ask(const char* text, const char* variable);

    std::int16_t integer(const char* variable);
    float single(const char* variable);  // FloatValue narrowed to single precision
    std::int16_t status(const char* variable);
    void putInteger(const char* variable, std::int16_t value);
    void assignInteger(const char* variable, std::int16_t value);
    void assignFloat(const char* variable, float value);
    void assignVariable(const char* destination, const char* source);
    void addAbortMethod(const char* method);
    void saveValues();
    void sendCommand(std::int16_t command);
    // Send(command, status); check; the response code from the status buffer.
    std::uint8_t send(std::int16_t command);
    void displayResponseStatus(std::int16_t command, std::int16_t code);
    void setFloatValue(double value);

private:
    void bindLocals();

    shell::Call call_;
    unsigned locals_;
    Ptr<IDDStringBuffer> status_, disp1_, disp2_;
    std::int32_t slen1_ = 0, slen2_ = 0;
    Ptr<IDDMethodContext> context_;
    Ptr<IDDMethodContextEx> contextEx_;
};

}  // namespace zeb::methods
