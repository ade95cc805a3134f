/*
 * Answers the dialogs of a method, from prepared answers or from a terminal. Both prompts return
 * the new text, or nothing with `aborted` telling an abort from keeping the value. Prompt::misfit,
 * when set, gives the reason an answer does not fit, or an empty text: the script records the
 * first such reason, the terminal asks again.
 */
#include "refkernel/user.h"

#include "refkernel/transcript.h"

namespace zeb::ref {

namespace {

// One line of at most kMaxAnswer bytes of UTF-8 text, without its newline.
// Nothing when the input ends first, or the line is longer or not text: the
// rest of such a line is not read, and the dialog counts as aborted.
constexpr std::size_t kMaxAnswer = 4096;

std::optional<std::string> readLine(std::istream& in, std::ostream& out) {
    std::string line;
    // c is an int so that the byte 0xFF is not taken for the end of input.
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
        if (c == '\n') {
            if (isUtf8(line)) return line;
            out << "\n  the answer is not UTF-8 text: taken as abort\n" << std::flush;
            return std::nullopt;
        }
        // Checked before the byte is added: a line of exactly 4096 bytes passes, and a further
        // byte other than the newline ends it.
        if (line.size() == kMaxAnswer) {
            out << "\n  the answer is longer than " << kMaxAnswer << " bytes: taken as abort\n" << std::flush;
            return std::nullopt;
        }
        line.push_back(static_cast<char>(c));
    }
    // A last line without its newline is dropped, even if it holds text.
    return std::nullopt;
}

}  // namespace

// The variable with its limits: V with unit "bar" and range "0..10" gives "V (bar, 0..10)"; with
// neither, just "V".
std::string Prompt::field() const {
    std::string limits = unit;
    if (!range.empty()) limits += (limits.empty() ? "" : ", ") + range;
    return variable + (limits.empty() ? "" : " (" + limits + ")");
}

bool ScriptedUser::shows(const std::string& text, const std::string& variable) {
    // Aborts once at most: after the first match later texts pass.
    if (abortAtStep_.empty() || abortedAtStep_) return false;
    abortedAtStep_ = variable == abortAtStep_ || text.find(abortAtStep_) != std::string::npos;
    return abortedAtStep_;
}

std::optional<std::string> ScriptedUser::prompt(const Prompt& p, bool& aborted) {
    aborted = shows(p.text, p.variable);
    // With no answers left `aborted` stays false, so the value is kept.
    if (aborted || answers_.empty()) return std::nullopt;
    std::string a = std::move(answers_.front());
    answers_.pop_front();
    ++used_;
    // Only the first misfit is recorded, and the answer is still returned below.
    if (refusal_.empty() && p.misfit)
        if (std::string why = p.misfit(a); !why.empty())
            refusal_ = "--answer " +
                       (isSecret(p.variable) ? std::string("(an access code)") : showValue(Var::text(a))) +
                       " (answer " + std::to_string(used_) + ", to the prompt for " + p.field() + "): " + why;
    return a;
}

bool TerminalUser::acknowledge(const std::string& text) {
    out_ << text << "\n  [Enter: OK, abort: abort] " << std::flush;
    const auto line = readLine(in_, out_);
    return line && *line != "abort";
}

std::optional<std::string> TerminalUser::prompt(const Prompt& p, bool& aborted) {
    out_ << p.text << "\n  " << p.field() << " [" << p.offered << "] (Enter keeps it, abort: abort) " << std::flush;
    for (int tries = 1;; ++tries) {
        const auto line = readLine(in_, out_);
        // readLine gives nothing for an overlong or non-UTF-8 line too, so those also abort.
        aborted = !line || *line == "abort";
        if (aborted || line->empty()) return std::nullopt;
        const std::string why = p.misfit ? p.misfit(*line) : std::string();
        // The last try is returned even if it does not fit.
        if (why.empty() || tries == kTries) return line;
        out_ << "  " << why << "; try again [" << p.offered << "] " << std::flush;
    }
}

}  // namespace zeb::ref
