/*
 * Builds JSON snapshots of the kernel's computed state and compares them. uiTree does the heavy
 * work: it takes the tree from menuTree, then runs the kernel again for help texts, flags and
 * methods. uiValues and uiDynamicVariables work on that finished tree and need no kernel, while
 * uiChanges takes two results of uiValues, not two trees. uiInput stands apart and computes one
 * variable afresh. Nodes nest through their "entries" arrays, which both recursive helpers follow.
 */
#include "ddhost/ui_view.h"

#include <set>

#include "ddhost/host.h"
#include "ddhost/menu.h"
#include "refkernel/language.h"
#include "refkernel/transcript.h"

namespace zeb::ddhost {

using nlohmann::json;

namespace {

json localOrNull(const ref::Written<std::string>& text, const std::string& lang) {
    // An unset text and an empty one both become JSON null, so readers test one case. The unset
    // test must come first, because the second one dereferences the text.
    if (!text || text->empty()) return nullptr;
    return ref::localText(*text, lang);
}

// Edits the nodes in place. A node that carries an error gets no details, but its children are
// still visited.
void addDetails(ref::ReferenceKernel& kernel, json& node, const std::string& lang) {
    const std::string type = node.value("type", "");
    const std::string name = node.value("name", "");
    if (type == "variable" && !node.contains("error")) {
        ref::Outcome o = kernel.computeAttrs(kKindVariable, name);
        // v points into the object that o holds, so o has to stay in scope while v is used.
        if (const auto* v = ref::ownAs<ref::Variable>(o.object.get())) {
            node["help"] = localOrNull(v->help(), lang);
            node["dynamic"] = ref::flagOf(v->classFlags(), kDynamic);
            // No handling at all counts as writable; the write flag decides only once some
            // handling is set. uiInput applies the same rule.
            node["writable"] = v->handling().empty() || ref::flagOf(v->handling(), kHandlingWrite);
        }
    } else if (type == "method" && !node.contains("error")) {
        ref::Outcome o = kernel.computeAttrs(kKindMethod, name);
        if (const auto* m = ref::ownAs<ref::Method>(o.object.get())) node["help"] = localOrNull(m->help(), lang);
    }
    if (auto e = node.find("entries"); e != node.end())
        for (json& child : *e) addDetails(kernel, child, lang);
}

template <class F>
void eachNode(const json& node, F&& f) {
    // The parent is visited before its children, which gives uiDynamicVariables its order.
    f(node);
    if (auto e = node.find("entries"); e != node.end())
        for (const json& child : *e) eachNode(child, f);
}

std::optional<double> numberOf(const Var* v) {
    // Without this test a missing bound could not be told from a bound of 0; uiInput leaves the
    // key out instead.
    if (!v || v->isEmpty() || v->isText()) return std::nullopt;
    return v->number();
}

}  // namespace

json uiTree(ref::ReferenceKernel& kernel, const std::string& lang) {
    json tree = menuTree(kernel, "root_menu", lang);
    addDetails(kernel, tree["menu"], lang);
    // Every method, for those that no menu of the tree offers.
    json methods = json::array();
    for (const auto& [key, item] : kernel.items().items()) {
        if (key.kind != kKindMethod) continue;
        json node = {{"type", "method"}, {"name", key.name}};
        ref::Outcome o = kernel.computeAttrs(kKindMethod, key.name);
        if (const auto* m = ref::ownAs<ref::Method>(o.object.get())) {
            node["label"] = localOrNull(m->label(), lang);
            node["help"] = localOrNull(m->help(), lang);
            ref::Outcome v = kernel.computeMethodValidity(key.name, o.object);
            // A failed validity computation counts as not valid.
            node["valid"] = succeeded(v.hr) && v.valid != kFalse;
        } else {
            // The method stays in the list, with "error" in place of label, help and validity.
            node["error"] = describe(o.error);
        }
        methods.push_back(node);
    }
    tree["methods"] = methods;
    return tree;
}

json uiValues(const json& tree) {
    json out = json::object();
    eachNode(tree.at("menu"), [&](const json& n) {
        if (n.value("type", "") != "variable") return;
        // Keyed by name: a variable that several menus offer gives one entry, and the node visited
        // last wins.
        out[n.value("name", "")] = {{"shown", n.value("shown", "")},
                                    {"unit", n.contains("unit") ? n["unit"] : json()},
                                    {"valid", n.value("valid", true)}};
    });
    return out;
}

json uiChanges(const json& before, const json& after, const std::vector<ref::AttributeChange>& attributes) {
    std::set<std::string> rowsChanged;
    for (const ref::AttributeChange& c : attributes)
        if (c.attribute == ref::Attribute::Rows) rowsChanged.insert(c.variable);
    json out = json::array();
    for (const auto& [name, a] : after.items()) {
        auto b = before.find(name);
        // A variable that is in only one of the two snapshots is not reported as a change.
        if (b == before.end()) continue;
        json what = json::array();
        // A missing key compares as null. If "shown" goes from "1" to "2" with the unit and
        // validity equal, and the edit changed the rows, the result is ["shown", "rows"].
        for (const char* key : {"shown", "unit", "valid"})
            if (a.value(key, json()) != b->value(key, json())) what.push_back(key);
        if (rowsChanged.contains(name)) what.push_back("rows");
        if (!what.empty()) out.push_back({{"name", name}, {"what", what}});
    }
    return out;
}

std::vector<std::string> uiDynamicVariables(const json& tree) {
    std::set<std::string> seen;
    std::vector<std::string> out;
    eachNode(tree.at("menu"), [&](const json& n) {
        // The insert comes last, so a name enters the set only from a node marked dynamic. The
        // vector keeps tree order, which the sorted set would lose.
        if (n.value("type", "") == "variable" && n.value("dynamic", false) && seen.insert(n.value("name", "")).second)
            out.push_back(n.value("name", ""));
    });
    return out;
}

json uiInput(ref::ReferenceKernel& kernel, const std::string& name, const std::string& lang) {
    // Checked before computing, so that an unknown name is a UsageError and a failed computation a
    // Failure.
    if (!kernel.items().find(ref::RefKey{name, kKindVariable}))
        throw UsageError(noItemNamed(kernel, kKindVariable, "variable", name));
    ref::Outcome o = kernel.computeAttrs(kKindVariable, name);
    if (failed(o.hr)) throw Failure(name + ": " + describe(o.error));
    const auto* v = ref::ownAs<ref::Variable>(o.object.get());
    if (!v) throw Failure(name + ": the computed variable is not the kernel's own");
    const auto* type = ref::ownAs<ref::TypeSpec>(v->type());
    const bool secret = ref::isSecret(name);
    ref::Outcome validity = kernel.computeVarValidity(name, kernel.freshObject(kKindVariable, name));
    json in = {{"name", name},
               {"label", localOrNull(v->label(), lang)},
               {"help", localOrNull(v->help(), lang)},
               {"unit", localOrNull(v->unitText(), lang)},
               {"secret", secret},
               {"valid", succeeded(validity.hr) && validity.valid != kFalse},
               {"writable", v->handling().empty() || ref::flagOf(v->handling(), kHandlingWrite)},
               {"value", valueShown(name, kernel.values().get(name))}};
    // A missing type or code becomes -1. The enum, bits and text branches dereference type
    // unchecked, relying on -1 to match none of them, so such a variable ends as a number without
    // bounds.
    const std::int32_t code = type ? type->code().value_or(-1) : -1;
    if (code == kEnumerated) {
        in["kind"] = "enum";
        json rows = json::array();
        for (const auto& [value, row] : type->enumRows()) {
            const auto* r = ref::ownAs<ref::EnumValue>(row.get());
            // A row that is not the kernel's own class keeps its value and gets a null text.
            rows.push_back({{"value", value}, {"text", r ? localOrNull(r->description(), lang) : json()}});
        }
        in["rows"] = rows;
    } else if (code == kBitEnumerated) {
        in["kind"] = "bits";
        json bits = json::array();
        for (const auto& [mask, row] : type->bitRows()) {
            const auto* r = ref::ownAs<ref::BitEnumValue>(row.get());
            bits.push_back({{"mask", mask}, {"text", r ? localOrNull(r->description(), lang) : json()}});
        }
        in["bits"] = bits;
    } else if (code >= 0 && isTextType(code)) {
        in["kind"] = "text";
        if (type->size()) in["max_length"] = *type->size();
    } else {
        in["kind"] = "number";
        in["integer"] = code != kFloat;
        if (auto min = numberOf(type ? type->min() : nullptr)) in["min"] = *min;
        if (auto max = numberOf(type ? type->max() : nullptr)) in["max"] = *max;
    }
    return in;
}

}  // namespace zeb::ddhost
