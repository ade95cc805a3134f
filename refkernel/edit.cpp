#include "refkernel/edit.h"

#include <map>

namespace zeb::ref {

namespace {

// The variable as the component computes it now; a failed request throws.
Ptr<IUnknown> computedVariable(ReferenceKernel& kernel, const std::string& variable) {
    Outcome o = kernel.computeAttrs(kKindVariable, variable);
    if (failed(o.hr)) throw o.error;
    return std::move(o.object);
}

json attributes(ReferenceKernel& kernel, const std::string& variable) {
    return jsonOf(computedVariable(kernel, variable).get());
}

bool validNow(ReferenceKernel& kernel, const std::string& variable) {
    Outcome o = kernel.computeVarValidity(variable, kernel.freshObject(kKindVariable, variable));
    if (failed(o.hr)) throw o.error;
    return o.valid != kFalse;
}

std::vector<std::string> methodsOf(const json& attrs, const char* list) {
    std::vector<std::string> out;
    for (const auto& r : attrs.value(list, json::array())) out.push_back(r.value("name", ""));
    return out;
}

// Read after every value a reply stores: taken from the computed object
// itself, without the whole variable in its exported form, when the list is
// the kernel's own.
std::vector<std::string> postReadActionsOf(ReferenceKernel& kernel, const std::string& variable) {
    Ptr<IUnknown> object = computedVariable(kernel, variable);
    if (const Variable* v = ownAs<Variable>(object.get()))
        if (auto names = v->postReadActions()) return std::move(*names);
    return methodsOf(jsonOf(object.get()), "post_read_actions");
}

// What a person sees of a variable: unit text, rows and validity.
struct View {
    std::string unit;
    std::string rows;
    bool valid = true;
    bool operator==(const View&) const = default;
};

std::map<std::string, View> viewAll(ReferenceKernel& kernel, const std::string& lang) {
    std::map<std::string, View> out;
    for (const auto& [key, item] : kernel.items().items()) {
        if (key.kind != kKindVariable) continue;
        json a = attributes(kernel, key.name);
        View v;
        v.unit = localText(a.value("unit_text", ""), lang);
        if (a.contains("type"))
            for (const auto& r : a["type"].value("enum", json::array())) {
                if (!v.rows.empty()) v.rows += ", ";
                v.rows += std::to_string(r.value("value", 0)) + " " + localText(r.value("description", ""), lang);
            }
        v.valid = validNow(kernel, key.name);
        out[key.name] = v;
    }
    return out;
}

void showChanges(const std::map<std::string, View>& before, const std::map<std::string, View>& after, Transcript* t) {
    if (!t) return;
    t->line("attributes that changed:");
    Nested in(t);
    bool any = false;
    for (const auto& [name, b] : before) {
        auto it = after.find(name);
        if (it == after.end() || it->second == b) continue;
        const View& a = it->second;
        any = true;
        if (a.unit != b.unit)
            t->line(name + " unit text: " + showValue(Var::text(b.unit)) + " -> " + showValue(Var::text(a.unit)));
        if (a.rows != b.rows) t->line(name + " rows: [" + b.rows + "] -> [" + a.rows + "]");
        if (a.valid != b.valid)
            t->line(name + " valid: " + (b.valid ? "true" : "false") + " -> " + (a.valid ? "true" : "false"));
    }
    if (!any) t->line("none");
}

// Checks a value against the variable's rows and range.
void accept(const json& attrs, const std::string& variable, const Var& value, const std::string& lang) {
    const json type = attrs.value("type", json::object());
    auto n = value.number();
    if (type.value("code", -1) == 4 && type.contains("enum")) {
        std::string offered;
        bool found = false;
        for (const auto& r : type["enum"]) {
            offered += (offered.empty() ? "" : ", ") + std::to_string(r.value("value", 0)) + " (" +
                       localText(r.value("description", ""), lang) + ")";
            if (n && *n == r.value("value", 0)) found = true;
        }
        if (!found)
            throw ComError{E_INVALIDARG, "Kernel.Edit",
                           variable + ": " + showValue(variable, value) + " is not offered; offered: " + offered};
    }
    if (n && type.contains("min") && type["min"].is_number() && *n < type["min"].get<double>())
        throw ComError{E_INVALIDARG, "Kernel.Edit",
                       variable + ": " + showValue(variable, value) + " is below " + type["min"].dump()};
    if (n && type.contains("max") && type["max"].is_number() && *n > type["max"].get<double>())
        throw ComError{E_INVALIDARG, "Kernel.Edit",
                       variable + ": " + showValue(variable, value) + " is above " + type["max"].dump()};
}

// Runs a list of methods in order; false when one was aborted (the rest do
// not run). A failing method ends the edit.
bool runAll(ReferenceKernel& kernel, const std::vector<std::string>& methods, const RunOptions& options,
            const char* what) {
    Transcript* t = options.transcript;
    if (methods.empty()) return true;
    if (t) t->line(std::string(what) + ":");
    Nested in(t);
    for (const auto& m : methods) {
        RunResult r = runMethod(kernel, m, options);
        if (failed(r.hr)) throw r.error;
        if (r.aborted) return false;
    }
    return true;
}

}  // namespace

void runPostReadActions(ReferenceKernel& kernel, DeviceLink& link, const std::string& variable, UserInterface* user) {
    if (!kernel.items().find(RefKey{variable, kKindVariable})) return;
    RunOptions options;
    options.user = user;
    options.link = &link;
    options.transcript = link.transcript();
    options.language = link.language();
    options.actionVariable = variable;
    runAll(kernel, postReadActionsOf(kernel, variable), options, ("post-read actions of " + variable).c_str());
}

bool transferVariable(ReferenceKernel& kernel, DeviceLink& link, const std::string& variable, bool write) {
    Transcript* t = link.transcript();
    const std::int32_t operation = write ? 1 : 0;
    for (const auto& ref : kernel.commandList().items()) {
        const std::string command = keyOf(ref.get()).name;
        device::CommandLayout c = commandLayout(kernel, command);
        if (c.operation != operation) continue;
        for (const auto& tr : c.transactions) {
            const auto& fields = write ? tr.request : tr.reply;
            for (const auto& f : fields)
                if (!f.constant && f.name == variable) {
                    link.exchange(c.number, tr.number);
                    return true;
                }
            // An element selected by the transaction's index variable.
            for (const auto& f : tr.request) {
                if (!f.index || f.name.empty()) continue;
                json index = attributes(kernel, f.name);
                std::string array = index.value("type", json::object()).value("indexed_array", json()).is_string()
                                        ? index["type"]["indexed_array"].get<std::string>()
                                        : std::string();
                if (array.empty()) continue;
                Outcome a = kernel.computeAttrs(kKindArray, array);
                if (failed(a.hr)) throw a.error;
                for (const auto& e : jsonOf(a.object.get()).value("elements", json::array())) {
                    if (!e.contains("ref") || !e["ref"].is_object() || e["ref"].value("name", "") != variable) continue;
                    const auto number = static_cast<std::int16_t>(e.value("index", 0));
                    if (t) t->line(f.name + " = " + std::to_string(number) + " (selects " + variable + ")");
                    kernel.values().set(f.name, Var::i2(number));
                    link.exchange(c.number, tr.number);
                    return true;
                }
            }
        }
    }
    if (t) t->line(std::string("no command ") + (write ? "writes " : "reads ") + variable);
    return false;
}

void editVariable(ReferenceKernel& kernel, const std::string& variable, const std::string& value,
                  const RunOptions& options) {
    if (!kernel.items().find(RefKey{variable, kKindVariable}))
        throw ComError{ZEB_E_NOTFOUND, "Kernel.Edit", "no variable named " + variable};
    if (!options.link) throw ComError{E_UNEXPECTED, "Kernel.Edit", "no device is connected"};
    DeviceLink& link = *options.link;
    Transcript* t = options.transcript;
    const std::string& lang = options.language;

    json attrs = attributes(kernel, variable);
    if (attrs.contains("handling") && !attrs["handling"].value("write", false))
        throw ComError{E_INVALIDARG, "Kernel.Edit", variable + " cannot be written"};
    if (!validNow(kernel, variable))
        throw ComError{E_INVALIDARG, "Kernel.Edit", variable + " is not valid in the current state"};
    Var newValue = typedValue(kernel, variable, value);
    accept(attrs, variable, newValue, lang);

    const auto before = viewAll(kernel, lang);
    if (t)
        t->line("edit " + variable +
                (attrs.contains("label") ? " (" + localText(attrs.value("label", ""), lang) + ")" : ""));
    Nested in(t);

    RunOptions actions = options;
    actions.actionVariable.clear();
    if (!runAll(kernel, methodsOf(attrs, "pre_edit_actions"), actions, "pre-edit actions")) {
        if (t) t->line("the edit ends: a pre-edit action was aborted");
        return;
    }

    const Var old = kernel.values().get(variable);
    kernel.values().set(variable, newValue);
    if (t) t->line("value " + variable + ": " + showValue(variable, old) + " -> " + showValue(variable, newValue));

    link.clearWritten();
    const bool completed =
        runAll(kernel, methodsOf(attributes(kernel, variable), "post_edit_actions"), actions, "post-edit actions");
    if (!completed && t) t->line("a post-edit action was aborted");

    if (link.written().count(variable)) {
        if (t) t->line("written by a post-edit action: " + variable);
    } else {
        if (t) t->line("write " + variable + ":");
        Nested w(t);
        transferVariable(kernel, link, variable, true);
    }

    RunOptions writeActions = options;
    writeActions.actionVariable = variable;
    runAll(kernel, methodsOf(attributes(kernel, variable), "post_write_actions"), writeActions, "post-write actions");

    for (const auto& ref : kernel.relationList().items()) {
        const std::string relation = keyOf(ref.get()).name;
        Outcome o = kernel.computeAttrs(kKindRelation, relation);
        if (failed(o.hr)) throw o.error;
        json rel = jsonOf(o.object.get());
        std::vector<std::string> watch = methodsOf(rel, "watch");
        if (std::find(watch.begin(), watch.end(), variable) == watch.end()) continue;
        if (t) t->line("refresh " + relation + ":");
        Nested r(t);
        for (const std::string& update : methodsOf(rel, "update")) {
            if (t) t->line("read " + update + ":");
            Nested u(t);
            transferVariable(kernel, link, update, false);
        }
    }

    showChanges(before, viewAll(kernel, lang), t);
}

}  // namespace zeb::ref
