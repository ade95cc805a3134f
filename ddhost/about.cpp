/*
 * Writes a one-page introduction to a loaded description: the component's version, a sentence that
 * counts the items of each kind, the first level of the menu tree and a list of commands to try.
 * The counts come from the session's kernel, and their order and names from kindSections(). The
 * text goes straight to the stream, part by part.
 */
#include "ddhost/about.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <string_view>

#include "ddhost/codes.h"
#include "ddhost/identity.h"
#include "ddhost/menu.h"

namespace zeb::ddhost {

namespace {

// Commands worth trying next, with what each shows.
constexpr const char* kNext[][2] = {
    {"ddhost menu --depth 2", "the menu tree two levels deep (without --depth: all of it)"},
    {"ddhost list --kind method", "the methods with their labels (any kind: variable, command, ...)"},
    {"ddhost show CURROUTPASSIGN", "one variable: value, type, rows, unit, validity"},
    {"ddhost run SetOpMode", "a method against the simulated device, as a transcript"},
    {"ddhost edit CURROUTPASSIGN 5", "one edit: switch the current output to volume flow"},
    {"ddhost export > description.json", "the whole description as JSON, for programs"},
    {"ddhost help [COMMAND]", "every command, or one command's options"},
};

}  // namespace

void printAbout(Session& session, const std::string& language, std::ostream& out) {
    ref::ReferenceKernel& k = session.kernel();
    out << componentVersion(session.source()) << '\n';

    std::map<std::int32_t, std::size_t> counts;
    // Counts all kinds, also those that have no section and are not printed.
    for (auto& [key, item] : k.items().items()) ++counts[key.kind];
    std::string held;
    const auto sections = kindSections();
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (!held.empty()) held += i + 1 == sections.size() ? " and " : ", ";
        // A kind without items gets a new zero entry from the map, so it is printed as 0 and not
        // left out.
        held += std::to_string(counts[sections[i].kind]) + " " + sections[i].section;
    }
    // One sentence, folded to lines of a terminal's width.
    std::string line;
    std::istringstream words("The description holds " + held + ".");
    for (std::string word; words >> word;) {
        // The 1 is the space before the word. A line of exactly 78 characters still fits, and a
        // longer word gets a line of its own.
        if (!line.empty() && line.size() + 1 + word.size() > 78) {
            out << line << '\n';
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    out << line << "\n\n";

    out << "The top of its menu tree (ddhost menu --depth 1):\n";
    writeMenuText(menuTree(k, "root_menu", language, 1), out);

    out << "\nNext commands to try:\n";
    // The longest command sets the column; two more spaces separate it from its description.
    std::size_t width = 0;
    for (const auto& n : kNext) width = std::max(width, std::string_view(n[0]).size());
    for (const auto& n : kNext)
        out << "  " << n[0] << std::string(width - std::string_view(n[0]).size() + 2, ' ') << n[1] << '\n';
}

}  // namespace zeb::ddhost
