// The person behind the dialogs of a method: either a script (answers given
// in advance, and an abort at a chosen abort query) or someone at a terminal.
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
    // Asked at every QueryAbort of every method body, in order; true when
    // the user aborts the method there.
    virtual bool abortsNow() = 0;
    // Shows a text; false when the user aborts instead of acknowledging.
    virtual bool acknowledge(const std::string& text) = 0;
    // Asks for a new value (offered: the current one, as shown). The answer,
    // or nothing to keep the value; `aborted` is set when the user aborts.
    virtual std::optional<std::string> prompt(const std::string& text, const std::string& offered, bool& aborted) = 0;
    // Told the variable that the next prompt asks for, just before it (a
    // user that offers an input fitting the variable wants it).
    virtual void promptFor(const std::string& variable) { (void)variable; }
};

// Answers in the given order; aborts at the Nth abort query it is asked
// (counted from 1 across every body it answers for; 0: never).
class ScriptedUser final : public UserInterface {
public:
    ScriptedUser(std::deque<std::string> answers = {}, int abortAt = 0)
        : answers_(std::move(answers)), abortAt_(abortAt) {}
    bool abortsNow() override { return ++queries_ == abortAt_ && abortAt_ > 0; }
    bool acknowledge(const std::string&) override { return true; }
    std::optional<std::string> prompt(const std::string&, const std::string&, bool& aborted) override;

private:
    std::deque<std::string> answers_;
    int abortAt_;
    int queries_ = 0;
};

// Someone at a terminal: Enter acknowledges or keeps the offered value,
// "abort" aborts; the end of input counts as an abort.
class TerminalUser final : public UserInterface {
public:
    TerminalUser(std::istream& in, std::ostream& out) : in_(in), out_(out) {}
    bool abortsNow() override { return false; }
    bool acknowledge(const std::string& text) override;
    std::optional<std::string> prompt(const std::string& text, const std::string& offered, bool& aborted) override;

private:
    std::istream& in_;
    std::ostream& out_;
};

}  // namespace zeb::ref
