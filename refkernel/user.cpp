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
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
        if (c == '\n') {
            if (isUtf8(line)) return line;
            out << "\n  the answer is not UTF-8 text: taken as abort\n" << std::flush;
            return std::nullopt;
        }
        if (line.size() == kMaxAnswer) {
            out << "\n  the answer is longer than " << kMaxAnswer << " bytes: taken as abort\n" << std::flush;
            return std::nullopt;
        }
        line.push_back(static_cast<char>(c));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ScriptedUser::prompt(const std::string&, const std::string&, bool& aborted) {
    aborted = false;
    if (answers_.empty()) return std::nullopt;
    std::string a = std::move(answers_.front());
    answers_.pop_front();
    return a;
}

bool TerminalUser::acknowledge(const std::string& text) {
    out_ << text << "\n  [Enter: OK, abort: abort] " << std::flush;
    const auto line = readLine(in_, out_);
    return line && *line != "abort";
}

std::optional<std::string> TerminalUser::prompt(const std::string& text, const std::string& offered, bool& aborted) {
    out_ << text << "\n  [" << offered << "] (Enter keeps it, abort: abort) " << std::flush;
    const auto line = readLine(in_, out_);
    aborted = !line || *line == "abort";
    if (aborted || line->empty()) return std::nullopt;
    return line;
}

}  // namespace zeb::ref
