// Writing the menu tree as an outline and as a Graphviz graph.
#include <ostream>
#include <string>

#include "ddhost/menu.h"

namespace zeb::ddhost {

using nlohmann::json;

namespace {

std::string str(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// One line for a node: label (or name), the value of a variable, what kind
// of entry it is where that is not plain, and the item's name.
std::string headline(const json& n) {
    std::string type = str(n, "type"), name = str(n, "name"), label = str(n, "label");
    std::string line;
    if (type == "unresolved") {
        line = name.empty() ? "(no target)" : name + " (no such item in the kernel)";
    } else {
        line = label.empty() ? name : label;
        if (type == "variable") {
            line += ": " + str(n, "shown");
            // A unit only beside a value.
            bool held = n.contains("value") && !n.at("value").is_null();
            if (std::string unit = str(n, "unit"); held && !unit.empty()) line += " " + unit;
        } else if (type == "method") {
            line += " (method)";
        } else if (type == "edit_display") {
            line += " (edit display)";
        } else if (type == "other") {
            line += " (item of kind " + std::to_string(n.value("kind", -1)) + ")";
        }
        if (n.value("valid", true) == false) line += "  (not valid)";
        if (!label.empty()) line += "  [" + name + "]";
        if (n.value("repeated", false)) line += "  (contains itself: not expanded again)";
        if (auto below = n.find("entries_below"); below != n.end())
            line += "  (" + below->dump() + (*below == 1 ? " entry" : " entries") + " below)";
    }
    if (n.contains("error")) line += "  error: " + str(n, "error");
    return line;
}

// What a node shows below itself: its entries, then its messages.
struct Child {
    const json* node = nullptr;  // an entry
    std::string message;         // or a message
};

std::vector<Child> children(const json& n) {
    std::vector<Child> out;
    if (auto e = n.find("entries"); e != n.end() && e->is_array())
        for (const json& entry : *e) out.push_back({&entry, {}});
    if (auto m = n.find("messages"); m != n.end() && m->is_array())
        for (const json& message : *m)
            if (message.is_string()) out.push_back({nullptr, "message: " + message.get<std::string>()});
    return out;
}

void outline(const json& n, const std::string& indent, std::ostream& out) {
    std::vector<Child> cs = children(n);
    for (std::size_t i = 0; i < cs.size(); ++i) {
        bool last = i + 1 == cs.size();
        out << indent << (last ? "└─ " : "├─ ") << (cs[i].node ? headline(*cs[i].node) : cs[i].message) << '\n';
        if (cs[i].node) outline(*cs[i].node, indent + (last ? "   " : "│  "), out);
    }
}

// A Graphviz string: quotes and backslashes escaped.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

class DotWriter {
public:
    explicit DotWriter(std::ostream& out) : out_(out) {}

    std::string node(const json& n) {
        std::string id = "n" + std::to_string(next_++);
        std::string type = str(n, "type");
        std::string attrs = "label=" + quoted(headline(n));
        if (type == "menu") attrs += ", shape=folder";
        if (type == "method") attrs += ", shape=cds";
        if (type == "unresolved" || n.contains("error")) attrs += ", style=dashed, color=red";
        if (n.value("valid", true) == false) attrs += ", style=dashed, fontcolor=gray40";
        out_ << "  " << id << " [" << attrs << "];\n";
        for (const Child& c : children(n)) {
            if (c.node) {
                std::string child = node(*c.node);  // written before the edge that leads to it
                out_ << "  " << id << " -> " << child << ";\n";
            } else {
                std::string note = "n" + std::to_string(next_++);
                out_ << "  " << note << " [label=" << quoted(c.message) << ", shape=note, color=red];\n";
                out_ << "  " << id << " -> " << note << " [style=dotted];\n";
            }
        }
        return id;
    }

private:
    std::ostream& out_;
    int next_ = 0;
};

}  // namespace

void writeMenuText(const json& tree, std::ostream& out) {
    const json& root = tree.at("menu");
    out << headline(root) << '\n';
    outline(root, "", out);
}

void writeMenuDot(const json& tree, std::ostream& out) {
    const json& root = tree.at("menu");
    out << "digraph " << quoted(str(root, "name")) << " {\n";
    out << "  graph [rankdir=LR];\n";
    out << "  node [shape=box, fontname=\"sans-serif\"];\n";
    DotWriter(out).node(root);
    out << "}\n";
}

}  // namespace zeb::ddhost
