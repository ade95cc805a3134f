// What a method run or an edit did, one line per step, for a person to read.
// Values of the access-code variables never appear in clear.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/variant.h"

namespace zeb::ref {

// Variables whose values are never shown: the access codes. The one list of
// them; every output and message asks here.
bool isSecret(std::string_view variable);

// Whether the bytes are valid UTF-8 (no overlong forms, no surrogates).
bool isUtf8(std::string_view text);

// A value as shown to a person: whole numbers plain, reals as numbers,
// texts quoted, empty as "empty".
std::string showValue(const Var& v);
// The value of a variable as shown: "****" for a secret one.
std::string showValue(std::string_view variable, const Var& v);

// Which transcripts show a line: a verbose one shows every call (the trace),
// a brief one the steps a person follows (dialogs, the commands sent with
// their values in words); summaries show in both.
enum class Shown { Trace, Step, Both };

class Transcript {
public:
    // Lines go to `echo` as well when it is given.
    explicit Transcript(std::ostream* echo = nullptr, bool verbose = true) : echo_(echo), verbose_(verbose) {}
    // Trace and summary lines are indented by their nesting, steps once
    // (they belong to the run or edit as a whole).
    void line(const std::string& text, Shown shown = Shown::Trace);
    bool verbose() const { return verbose_; }
    int depth() const { return depth_; }
    void indent() { depth_ += 1; }
    void dedent() {
        if (depth_ > 0) depth_ -= 1;
    }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::ostream* echo_;
    bool verbose_;
    std::vector<std::string> lines_;
    int depth_ = 0;
};

// Indents the transcript for a scope.
class Nested {
public:
    explicit Nested(Transcript* t) : t_(t) {
        if (t_) t_->indent();
    }
    ~Nested() {
        if (t_) t_->dedent();
    }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;

private:
    Transcript* t_;
};

}  // namespace zeb::ref
