#include "refkernel/user.h"

namespace zeb::ref {

std::optional<std::string> ScriptedUser::prompt(const std::string&, const std::string&, bool& aborted) {
    aborted = false;
    if (answers_.empty()) return std::nullopt;
    std::string a = std::move(answers_.front());
    answers_.pop_front();
    return a;
}

bool TerminalUser::acknowledge(const std::string& text) {
    out_ << text << "\n  [Enter: OK, abort: abort] " << std::flush;
    std::string line;
    if (!std::getline(in_, line)) return false;
    return line != "abort";
}

std::optional<std::string> TerminalUser::prompt(const std::string& text, const std::string& offered, bool& aborted) {
    out_ << text << "\n  [" << offered << "] (Enter keeps it, abort: abort) " << std::flush;
    std::string line;
    aborted = false;
    if (!std::getline(in_, line) || line == "abort") {
        aborted = true;
        return std::nullopt;
    }
    if (line.empty()) return std::nullopt;
    return line;
}

}  // namespace zeb::ref
