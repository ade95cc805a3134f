// The person behind the dialogs of a method: either a script (answers given
// in advance, and an abort at a chosen abort query) or someone at a terminal.
#pragma once

#include <deque>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "refkernel/language.h"

namespace zeb::ref {

// What a prompt asks for.
struct Prompt {
    std::string text;     // the method's text, in the run's language
    std::string offered;  // the current value, as shown
    std::string variable;
    std::string unit;   // the variable's unit text; empty when it has none
    std::string range;  // "4 to 25", or the rows offered; empty when any value fits
    // Why an answer does not fit the variable; empty when it fits.
    std::function<std::string(const std::string&)> misfit;
    // "CURROUTPADJVAL (mA, 4 to 25)": the variable with what fits it.
    std::string field() const;
};

class UserInterface {
public:
    virtual ~UserInterface() = default;
    // Asked at every QueryAbort of every method body, in order; true when
    // the user aborts the method there.
    virtual bool abortsNow() = 0;
    // Shows a text; false when the user aborts instead of acknowledging.
    virtual bool acknowledge(const std::string& text) = 0;
    // Asks for a new value of the prompt's variable. The answer, or nothing
    // to keep the value; `aborted` is set when the user aborts.
    virtual std::optional<std::string> prompt(const Prompt& prompt, bool& aborted) = 0;
};

// Answers in the given order; aborts at the Nth abort query it is asked
// (counted from 1 across every body it answers for; 0: never), or at the
// first dialog that shows `abortAtStep` (a prompt's variable, or words of a
// dialog's text).
class ScriptedUser final : public UserInterface {
public:
    ScriptedUser(std::deque<std::string> answers = {}, int abortAt = 0, std::string abortAtStep = {})
        : answers_(std::move(answers)), abortAt_(abortAt), abortAtStep_(std::move(abortAtStep)) {}
    bool abortsNow() override { return ++queries_ == abortAt_ && abortAt_ > 0; }
    bool acknowledge(const std::string& text) override { return !shows(text); }
    std::optional<std::string> prompt(const Prompt& prompt, bool& aborted) override;

    // The first answer that did not fit its prompt's variable, as a message
    // naming the answer, the variable and why; empty when every one fit.
    const std::string& refusal() const { return refusal_; }
    // The answers that no prompt took, in order.
    const std::deque<std::string>& unused() const { return answers_; }
    // Whether a dialog showed `abortAtStep` (the user aborted there).
    bool abortedAtStep() const { return abortedAtStep_; }

private:
    bool shows(const std::string& text, const std::string& variable = {});

    std::deque<std::string> answers_;
    int abortAt_;
    std::string abortAtStep_;
    int queries_ = 0;
    int used_ = 0;
    std::string refusal_;
    bool abortedAtStep_ = false;
};

// Someone at a terminal: Enter acknowledges or keeps the offered value,
// "abort" aborts; the end of input counts as an abort. An answer that does
// not fit the variable is asked again, up to kTries answers in all; the
// last one is then taken as it is (the run refuses it).
class TerminalUser final : public UserInterface {
public:
    TerminalUser(std::istream& in, std::ostream& out) : in_(in), out_(out) {}
    bool abortsNow() override { return false; }
    bool acknowledge(const std::string& text) override;
    std::optional<std::string> prompt(const Prompt& prompt, bool& aborted) override;
    static constexpr int kTries = 3;

private:
    std::istream& in_;
    std::ostream& out_;
};

}  // namespace zeb::ref
