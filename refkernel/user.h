// The person behind the dialogs of a method: either a script (answers given
// in advance, and an abort at a chosen step) or someone at a terminal.
#pragma once

#include <deque>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "refkernel/language.h"

namespace zeb::ref {

class UserInterface {
public:
    virtual ~UserInterface() = default;
    // Whether the user aborts the method at this step (1-based count of the
    // steps that talk to the device or to the user).
    virtual bool abortsAt(int step) = 0;
    // Shows a text; false when the user aborts instead of acknowledging.
    virtual bool acknowledge(const std::string& text) = 0;
    // Asks for a new value (offered: the current one, as shown). The answer,
    // or nothing to keep the value; `aborted` is set when the user aborts.
    virtual std::optional<std::string> prompt(const std::string& text, const std::string& offered, bool& aborted) = 0;
};

// Answers in the given order; aborts at one chosen step (0: never).
class ScriptedUser final : public UserInterface {
public:
    ScriptedUser(std::deque<std::string> answers = {}, int abortAt = 0)
        : answers_(std::move(answers)), abortAt_(abortAt) {}
    bool abortsAt(int step) override { return abortAt_ > 0 && step == abortAt_; }
    bool acknowledge(const std::string&) override { return true; }
    std::optional<std::string> prompt(const std::string&, const std::string&, bool& aborted) override;

private:
    std::deque<std::string> answers_;
    int abortAt_;
};

// Someone at a terminal: Enter acknowledges or keeps the offered value,
// "abort" aborts; the end of input counts as an abort.
class TerminalUser final : public UserInterface {
public:
    TerminalUser(std::istream& in, std::ostream& out) : in_(in), out_(out) {}
    bool abortsAt(int) override { return false; }
    bool acknowledge(const std::string& text) override;
    std::optional<std::string> prompt(const std::string& text, const std::string& offered, bool& aborted) override;

private:
    std::istream& in_;
    std::ostream& out_;
};

}  // namespace zeb::ref
