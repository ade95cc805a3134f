// Writing the menu tree as an outline and as a Graphviz graph.
#include <ostream>
#include <string>

#include "ddhost/codes.h"
#include "ddhost/menu.h"
#include "ddhost/words.h"

namespace zeb::ddhost {

using nlohmann::json;

namespace {

// A missing key, a null and any other value that is not a string all read as empty, so callers
// need not tell an unset label from an absent one.
std::string str(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// One line for a node: label (or name), the value of a variable, what kind
// of entry it is where that is not plain, and the item's name; ddhost's own
// words in the tree's language.
std::string headline(const json& n, const std::string& lang) {
    auto say = [&](Word w, std::initializer_list<std::string_view> args = {}) { return word(w, lang, args); };
    std::string type = str(n, "type"), name = str(n, "name"), label = str(n, "label");
    std::string line;
    if (type == "unresolved") {
        // A reference that names nothing and one whose name is not found are told apart by the
        // name alone.
        line = name.empty() ? say(Word::NoTarget) : say(Word::NoSuchItem, {name});
    } else {
        // The name stands in for a missing label; the bracketed name further down is then left
        // out, so it is not shown twice.
        line = label.empty() ? name : label;
        if (type == "variable") {
            line += ": " + str(n, "shown");
            // A unit only beside a value.
            bool held = n.contains("value") && !n.at("value").is_null();
            if (std::string unit = str(n, "unit"); held && !unit.empty()) line += " " + unit;
        } else if (type == "method") {
            line += " " + say(Word::Method);
        } else if (type == "edit_display") {
            line += " " + say(Word::EditDisplay);
        } else if (type == "other") {
            line += " " + say(Word::ItemOfKind, {codeText("item_kinds", n.value("kind", -1))});
        }
        // Nodes without the key, such as menus or items whose attributes failed, are taken as
        // valid and get no mark.
        if (n.value("valid", true) == false) line += "  " + say(Word::NotValid);
        if (!label.empty()) line += "  [" + name + "]";
        if (n.value("repeated", false)) line += "  " + say(Word::Repeated);
        // Present only on menus cut by the depth. The count goes into the phrase as text, and a
        // count of 1 selects the singular wording.
        if (auto below = n.find("entries_below"); below != n.end())
            line += "  " + say(*below == 1 ? Word::EntryBelow : Word::EntriesBelow, {below->dump()});
    }
    if (n.contains("error")) line += "  " + say(Word::Error) + ": " + str(n, "error");
    return line;
}

// What a node shows below itself: its entries, then its messages.
struct Child {
    // Points into the tree, which has to outlive the child. Exactly one of the two fields is used,
    // and a null here means that message holds the text.
    const json* node = nullptr;  // an entry
    std::string message;         // or a message
};

// Entries come before messages, and both writers rely on this one order. Nodes without either key
// give an empty list, which ends the recursion.
std::vector<Child> children(const json& n, const std::string& lang) {
    std::vector<Child> out;
    if (auto e = n.find("entries"); e != n.end() && e->is_array())
        for (const json& entry : *e) out.push_back({&entry, {}});
    if (auto m = n.find("messages"); m != n.end() && m->is_array())
        for (const json& message : *m)
            if (message.is_string())
                out.push_back({nullptr, word(Word::Message, lang) + ": " + message.get<std::string>()});
    return out;
}

// Writes what is below n but not n itself, whose line the caller has already written.
void outline(const json& n, const std::string& indent, const std::string& lang, std::ostream& out) {
    std::vector<Child> cs = children(n, lang);
    for (std::size_t i = 0; i < cs.size(); ++i) {
        bool last = i + 1 == cs.size();
        out << indent << (last ? "└─ " : "├─ ") << (cs[i].node ? headline(*cs[i].node, lang) : cs[i].message) << '\n';
        // Below a child that has later siblings the vertical bar goes on, so their branches stay
        // joined; below the last child there are only blanks. Both pieces are three columns wide,
        // like the branch signs.
        if (cs[i].node) outline(*cs[i].node, indent + (last ? "   " : "│  "), lang, out);
    }
}

// A Graphviz string: quotes and backslashes escaped.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // Graphviz reads a backslash in a label as the start of an escape, so an unescaped one
        // would change the text and not just its look.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

// Writes nodes and edges while walking the tree. Ids come from one counter shared by entries and
// message notes, since item names may repeat: a menu shown in two places becomes two nodes.
class DotWriter {
public:
    DotWriter(std::ostream& out, std::string lang) : out_(out), lang_(std::move(lang)) {}

    // Returns the id it gave the node, which the caller needs to draw the edge from the parent.
    std::string node(const json& n) {
        std::string id = "n" + std::to_string(next_++);
        std::string type = str(n, "type");
        std::string attrs = "label=" + quoted(headline(n, lang_));
        if (type == "menu") attrs += ", shape=folder";
        if (type == "method") attrs += ", shape=cds";
        // An unresolved entry looks like one with an error, so that both stand out in the graph.
        if (type == "unresolved" || n.contains("error")) attrs += ", style=dashed, color=red";
        if (n.value("valid", true) == false) attrs += ", style=dashed, fontcolor=gray40";
        out_ << "  " << id << " [" << attrs << "];\n";
        for (const Child& c : children(n, lang_)) {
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
    std::string lang_;
    int next_ = 0;
};

}  // namespace

// The first menu is written without a branch sign, and its children start with an empty indent.
void writeMenuText(const json& tree, std::ostream& out) {
    const json& root = tree.at("menu");
    const std::string lang = tree.value("language", "en");
    out << headline(root, lang) << '\n';
    outline(root, "", lang, out);
}

void writeMenuDot(const json& tree, std::ostream& out) {
    const json& root = tree.at("menu");
    out << "digraph " << quoted(str(root, "name")) << " {\n";
    out << "  graph [rankdir=LR];\n";
    out << "  node [shape=box, fontname=\"sans-serif\"];\n";
    // The returned id is dropped, because no edge leads to the first menu.
    DotWriter(out, tree.value("language", "en")).node(root);
    out << "}\n";
}

}  // namespace zeb::ddhost
