/*
 * Turns the JSON attributes the kernel computes for a variable or a menu into plain values.
 * viewVariable fills a VariableView, and shownValue uses its rows to put a description after a
 * number; menuVariables walks a menu tree for variable names. Nothing is kept between calls, so
 * each one asks the kernel again and throws the outcome's error when a request fails.
 */
#include "ddhost/config_view.h"

#include <nlohmann/json.hpp>

#include "refkernel/language.h"
#include "refkernel/object_json.h"
#include "refkernel/transcript.h"

namespace zeb::ddhost {

const std::string* VariableView::row(std::int32_t value) const {
    for (const auto& [v, d] : rows)
        if (v == value) return &d;
    // The pointer returned above leads into rows and lasts only as long as they stay unchanged; of
    // two rows with one value, the first wins.
    return nullptr;
}

VariableView viewVariable(ref::ReferenceKernel& kernel, const std::string& name) {
    ref::Outcome o = kernel.computeAttrs(kKindVariable, name);
    if (failed(o.hr)) throw o.error;
    const nlohmann::json a = ref::jsonOf(o.object.get());
    VariableView v;
    v.label = a.value("label", "");
    v.unit = a.value("unit_text", "");
    // Without "handling" the variable stays writable, but a "handling" that lacks "write" makes it
    // read-only.
    if (a.contains("handling")) {
        v.handlingSet = true;
        v.writable = a["handling"].value("write", false);
    }
    if (a.contains("type")) {
        const nlohmann::json& t = a["type"];
        v.type = t.value("code", -1);
        if (t.contains("min") && t["min"].is_number()) v.min = t["min"].get<double>();
        if (t.contains("max") && t["max"].is_number()) v.max = t["max"].get<double>();
        if (v.type == 4) {
            v.enumerated = true;
            for (const auto& r : t.value("enum", nlohmann::json::array()))
                v.rows.emplace_back(r.value("value", 0), r.value("description", ""));
        }
    }
    ref::Outcome valid = kernel.computeVarValidity(name, kernel.freshObject(kKindVariable, name));
    if (failed(valid.hr)) throw valid.error;
    v.valid = valid.valid != kFalse;
    return v;
}

std::string shownValue(const VariableView& view, const Var& value, const std::string& lang) {
    std::string out = ref::showValue(value);
    if (!view.enumerated) return out;
    auto n = value.number();
    if (!n) return out;
    // The lookup truncates, so the comparison is needed: with a row for 2, the value 2.0 gets its
    // description while 2.5 stays plain.
    if (const std::string* d = view.row(static_cast<std::int32_t>(*n)); d && *n == static_cast<std::int32_t>(*n))
        out += " (" + ref::localText(*d, lang) + ")";
    return out;
}

namespace {

void collect(ref::ReferenceKernel& kernel, const std::string& menu, std::set<std::string>& menus,
             std::set<std::string>& seen, std::vector<std::string>& out) {
    // The menu is marked before its items are read, so menus that refer to each other end the
    // recursion.
    if (!menus.insert(menu).second) return;
    ref::Outcome o = kernel.computeAttrs(kKindMenu, menu);
    if (failed(o.hr)) throw o.error;
    const nlohmann::json m = ref::jsonOf(o.object.get());
    for (const auto& item : m.value("items", nlohmann::json::array())) {
        if (!item.contains("ref") || !item["ref"].is_object()) continue;
        const std::string name = item["ref"].value("name", "");
        const std::int32_t kind = item["ref"].value("kind", -1);
        if (kind == kKindMenu)
            collect(kernel, name, menus, seen, out);
        else if (kind == kKindVariable && seen.insert(name).second)
            out.push_back(name);
    }
}

}  // namespace

std::vector<std::string> menuVariables(ref::ReferenceKernel& kernel, const std::string& menu) {
    std::set<std::string> menus, seen;
    std::vector<std::string> out;
    collect(kernel, menu, menus, seen, out);
    return out;
}

}  // namespace zeb::ddhost
