/*
 * Carries out one edit of a variable from check to device and back, and supplies the texts shown
 * around it. An edit checks the typed value against freshly computed attributes, runs the pre-edit
 * methods, stores the value, runs the post-edit methods, writes to the device unless such a method
 * already did, runs the post-write methods and then reads what the watching relations ask for.
 * Attributes are computed again at several of these steps, because each step may change the values
 * they depend on. Views taken before and after are compared to report which units, rows and
 * validity the edit changed.
 */
#include "refkernel/edit.h"

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "refkernel/object_json.h"

namespace zeb::ref {

namespace {

// The variable as the component computes it now; a failed request throws.
struct Computed {
    // Holds the reference that keeps the computed object alive; `variable` only points into it, so
    // neither `variable` nor what `type()` returns may be used after this struct is gone.
    Ptr<IUnknown> object;
    const Variable* variable = nullptr;
    // May be null, so callers test it before reading rows or limits.
    const TypeSpec* type() const { return ownAs<TypeSpec>(variable->type()); }
};

Computed computedVariable(ReferenceKernel& kernel, const std::string& variable) {
    Outcome o = kernel.computeAttrs(kKindVariable, variable);
    if (failed(o.hr)) throw o.error;
    Computed c{std::move(o.object)};
    c.variable = ownAs<Variable>(c.object.get());
    // With this check, callers can dereference `variable` without testing it.
    if (!c.variable)
        throw ComError{E_UNEXPECTED, "Kernel.Edit", variable + ": the computed variable is not the kernel's own"};
    return c;
}

bool validNow(ReferenceKernel& kernel, const std::string& variable) {
    // The validity is computed on a fresh object of the variable. A failed computation throws, and
    // any answer other than `kFalse` counts as valid.
    Outcome o = kernel.computeVarValidity(variable, kernel.freshObject(kKindVariable, variable));
    if (failed(o.hr)) throw o.error;
    return o.valid != kFalse;
}

std::vector<std::string> namesIn(const Written<Ptr<IDDItemRefList>>& list) {
    return list ? namesOf(list->get()) : std::vector<std::string>();
}

std::vector<std::string> namesIn(const Written<Ptr<IDDRefList>>& list) {
    std::vector<std::string> out;
    // A list that was never written, a null list and a list of a foreign class all give no names,
    // so callers treat them alike as nothing to do.
    if (!list || !*list) return out;
    if (const RefList* own = ownAs<RefList>(list->get()))
        for (const auto& r : own->items()) out.push_back(keyOf(r.get()).name);
    return out;
}

// Value and description of each enumeration row, in order.
std::vector<std::pair<std::int32_t, std::string>> rowsOf(const TypeSpec* type) {
    std::vector<std::pair<std::int32_t, std::string>> out;
    if (!type) return out;
    for (const auto& [value, row] : type->enumRows()) {
        // Both are declared inside the loop, so a null row is still listed, as 0 with an empty
        // description, and takes nothing from the row before it.
        std::int32_t v = 0;
        Text description;
        if (row) {
            ck(row->get_Value(&v));
            ck(row->get_Description(description.put()));
        }
        out.emplace_back(v, description.str());
    }
    return out;
}

// What a person sees of a variable: unit text, rows and validity.
struct View {
    std::string unit;
    std::string rows;
    bool valid = true;
    // Compares unit, rows and validity together; `changesOf` uses it to pass over variables that
    // look the same before and after.
    bool operator==(const View&) const = default;
};

// The view with the values its computation read.
struct Seen {
    View view;
    Reads reads;
};

Seen viewOf(ReferenceKernel& kernel, const std::string& variable, const std::string& lang) {
    Seen s;
    // Must stand before the first computation and last through `validNow`: a value read outside
    // its lifetime would be missing from `reads`, and `viewsAfter` could then keep an outdated
    // view.
    Values::Noting noting(kernel.values(), s.reads);
    Computed c = computedVariable(kernel, variable);
    View& v = s.view;
    v.unit = localText(c.variable->unitText().value_or(""), lang);
    for (const auto& [value, description] : rowsOf(c.type())) {
        // Rows are joined into one text so that two views compare as plain strings: rows 0 "Off"
        // and 1 "On" become "0 Off, 1 On".
        if (!v.rows.empty()) v.rows += ", ";
        v.rows += std::to_string(value) + " " + localText(description, lang);
    }
    v.valid = validNow(kernel, variable);
    return s;
}

std::map<std::string, Seen> viewAll(ReferenceKernel& kernel, const std::string& lang) {
    std::map<std::string, Seen> out;
    for (const auto& [key, item] : kernel.items().items())
        if (key.kind == kKindVariable) out[key.name] = viewOf(kernel, key.name, lang);
    return out;
}

// The names whose values differ between two states.
std::set<std::string, std::less<>> changedValues(const ValueMap& before, const ValueMap& after) {
    // A name held by only one of the two states counts as changed. With A=1, B=2 before and A=1,
    // B=3, C=4 after, the result is B and C: the first loop finds B, the second C.
    std::set<std::string, std::less<>> out;
    for (const auto& [name, value] : before)
        if (auto it = after.find(name); it == after.end() || !sameValue(it->second, value)) out.insert(name);
    for (const auto& [name, value] : after)
        if (!before.count(name)) out.insert(name);
    return out;
}

// The views after the edit: computed again where a value read before has
// changed since, kept where none has (the component's answers follow the
// values alone).
std::map<std::string, View> viewsAfter(ReferenceKernel& kernel, const std::map<std::string, Seen>& before,
                                       const ValueMap& valuesBefore, const std::string& lang) {
    // Compares with the values at the moment of the call, so this has to run after the last step
    // that may change a value.
    const auto changed = changedValues(valuesBefore, kernel.values().all());
    std::map<std::string, View> out;
    for (const auto& [name, seen] : before)
        out[name] = seen.reads.readAny(changed) ? viewOf(kernel, name, lang).view : seen.view;
    return out;
}

std::vector<AttributeChange> changesOf(const std::map<std::string, Seen>& before,
                                       const std::map<std::string, View>& after) {
    // One variable can give up to three entries, in the order unit, rows, validity; variables
    // follow in name order because `before` is a sorted map.
    std::vector<AttributeChange> out;
    const auto shown = [](bool valid) { return std::string(valid ? "true" : "false"); };
    for (const auto& [name, seen] : before) {
        const View& b = seen.view;
        auto it = after.find(name);
        if (it == after.end() || it->second == b) continue;
        const View& a = it->second;
        if (a.unit != b.unit) out.push_back({name, Attribute::UnitText, b.unit, a.unit});
        if (a.rows != b.rows) out.push_back({name, Attribute::Rows, b.rows, a.rows});
        if (a.valid != b.valid) out.push_back({name, Attribute::Valid, shown(b.valid), shown(a.valid)});
    }
    return out;
}

void showChanges(const std::vector<AttributeChange>& changes, Transcript* t) {
    if (!t) return;
    t->line("attributes that changed:", Shown::Both);
    Nested in(t);
    for (const AttributeChange& c : changes) {
        const std::string head = c.variable + " " + attributeName(c.attribute) + ": ";
        switch (c.attribute) {
            case Attribute::UnitText:
                t->line(head + showValue(Var::text(c.before)) + " -> " + showValue(Var::text(c.after)), Shown::Both);
                break;
            case Attribute::Rows:
                // The brackets keep an empty row list visible, as in "[] -> [0 Off]".
                t->line(head + "[" + c.before + "] -> [" + c.after + "]", Shown::Both);
                break;
            case Attribute::Valid:
                t->line(head + c.before + " -> " + c.after, Shown::Both);
                break;
        }
    }
    if (changes.empty()) t->line("none", Shown::Both);
}

// Checks a value against the variable's rows and range.
void accept(const TypeSpec* type, const std::string& variable, const Var& value, const std::string& lang) {
    // A variable without a type of the kernel's own takes any value.
    if (!type) return;
    // Empty when the value holds no number. Such a value can match no row and is refused by an
    // enumeration that has rows, while the limit checks below pass over it.
    auto n = value.number();
    // An enumeration without rows skips this block and is held to its limits only. One with rows
    // must match a row and then pass the limits as well.
    if (type->code().value_or(-1) == kEnumerated && !type->enumRows().empty()) {
        std::string offered;
        bool found = false;
        for (const auto& [v, description] : rowsOf(type)) {
            // The list is gathered to the end even after a match, since the refusal has to name
            // every row.
            offered += (offered.empty() ? "" : ", ") + std::to_string(v) + " (" + localText(description, lang) + ")";
            if (n && *n == v) found = true;
        }
        if (!found)
            throw ComError{E_INVALIDARG, "Kernel.Edit",
                           variable + ": " + showValue(variable, value) + " is not offered; offered: " + offered};
    }
    // Limits are inclusive and each is checked only if it holds a number: with a minimum of 5, the
    // value 5 passes and 4 is refused.
    if (auto min = type->min() ? type->min()->numberHeld() : std::nullopt; n && min && *n < *min)
        throw ComError{E_INVALIDARG, "Kernel.Edit",
                       variable + ": " + showValue(variable, value) + " is below " + valueText(*type->min())};
    if (auto max = type->max() ? type->max()->numberHeld() : std::nullopt; n && max && *n > *max)
        throw ComError{E_INVALIDARG, "Kernel.Edit",
                       variable + ": " + showValue(variable, value) + " is above " + valueText(*type->max())};
}

// The text before the first ": " of a refusal that names the variable.
std::string withoutName(const std::string& variable, const std::string& why) {
    // The 2 covers the colon and the space: for SPEED, "SPEED: 12 is above 10" becomes "12 is
    // above 10". A text that does not start with the name is returned whole.
    return why.rfind(variable + ": ", 0) == 0 ? why.substr(variable.size() + 2) : why;
}

// Runs a list of methods in order; false when one was aborted (the rest do
// not run). A failing method ends the edit.
bool runAll(ReferenceKernel& kernel, const std::vector<std::string>& methods, const RunOptions& options,
            const char* what) {
    Transcript* t = options.transcript;
    // Returns before the heading is written, so an empty list leaves no trace in the transcript.
    if (methods.empty()) return true;
    if (t) t->line(std::string(what) + ":");
    Nested in(t);
    for (const auto& m : methods) {
        RunResult r = runMethod(kernel, m, options);
        // Failure and abort part here: a failure leaves through the exception, an abort is
        // returned so that the caller decides whether to go on.
        if (failed(r.hr)) throw r.error;
        if (r.aborted) return false;
    }
    return true;
}

}  // namespace

const char* attributeName(Attribute attribute) {
    switch (attribute) {
        case Attribute::UnitText:
            return "unit text";
        case Attribute::Rows:
            return "rows";
        case Attribute::Valid:
            return "valid";
    }
    return "";
}

std::string valueInWords(ReferenceKernel& kernel, const std::string& variable, const Var& value,
                         const std::string& lang) {
    std::string out = showValue(variable, value);
    // Leaves before anything is computed: a secret gets neither row text nor unit, and an
    // unregistered name has no attributes to ask for.
    if (isSecret(variable) || value.isEmpty() || !kernel.items().find(RefKey{variable, kKindVariable})) return out;
    const Computed c = computedVariable(kernel, variable);
    // A number that matches no row falls through to the unit below, like a value that is not
    // enumerated.
    if (const auto n = value.number(); n && c.type() && c.type()->code().value_or(-1) == kEnumerated)
        for (const auto& [v, description] : rowsOf(c.type()))
            if (v == *n) return out + " " + showValue(Var::text(localText(description, lang)));
    const std::string unit = localText(c.variable->unitText().value_or(""), lang);
    return unit.empty() ? out : out + " " + unit;
}

std::string variableInWords(ReferenceKernel& kernel, const std::string& variable, const std::string& lang) {
    if (!kernel.items().find(RefKey{variable, kKindVariable})) return variable;
    const Computed c = computedVariable(kernel, variable);
    const std::string label = localText(c.variable->label().value_or(""), lang);
    // A label that is empty or repeats the name adds nothing, so the name stands alone; otherwise
    // the result reads like "SPEED (Motor speed)".
    return label.empty() || label == variable ? variable : variable + " (" + label + ")";
}

Prompt promptFor(ReferenceKernel& kernel, const std::string& variable, const std::string& lang) {
    Prompt p;
    p.variable = variable;
    const Computed c = computedVariable(kernel, variable);
    p.unit = localText(c.variable->unitText().value_or(""), lang);
    if (const TypeSpec* type = c.type()) {
        // Rows take precedence over limits in the text. `min` and `max`, declared in the second
        // condition, stay in scope for the branches after it, so limits of 1 and 10 give "1 to 10"
        // and a lone minimum of 1 gives "at least 1". With no rows and no numeric limit the range
        // stays empty.
        if (type->code().value_or(-1) == kEnumerated && !type->enumRows().empty()) {
            for (const auto& [v, description] : rowsOf(type))
                p.range += (p.range.empty() ? "" : ", ") + std::to_string(v) + " " + localText(description, lang);
        } else if (const Var* min = type->min(), *max = type->max();
                   min && min->numberHeld() && max && max->numberHeld()) {
            p.range = valueText(*min) + " to " + valueText(*max);
        } else if (min && min->numberHeld()) {
            p.range = "at least " + valueText(*min);
        } else if (max && max->numberHeld()) {
            p.range = "at most " + valueText(*type->max());
        }
    }
    // The check keeps copies of the name and language but only a reference to the kernel, so the
    // prompt must not outlive the kernel. Attributes are computed anew for each answer, as values
    // may have changed since the prompt was built. An empty result means that the answer fits; a
    // `ComError` becomes the reason for refusal.
    p.misfit = [&kernel, variable, lang](const std::string& answer) -> std::string {
        try {
            const Computed now = computedVariable(kernel, variable);
            accept(now.type(), variable, typedValue(kernel, variable, answer), lang);
            return {};
        } catch (const ComError& e) {
            return withoutName(variable, e.description);
        }
    };
    return p;
}

void runPostReadActions(ReferenceKernel& kernel, DeviceLink& link, const std::string& variable, UserInterface* user) {
    if (!kernel.items().find(RefKey{variable, kKindVariable})) return;
    RunOptions options;
    options.user = user;
    options.link = &link;
    options.transcript = link.transcript();
    options.language = link.language();
    options.actionVariable = variable;
    // An abort ends only the remaining actions of this variable, as the result is not passed on; a
    // failing action still throws to the caller. The temporary heading string lives until `runAll`
    // returns, so its `c_str()` stays valid throughout.
    runAll(kernel, link.postReadActions(variable), options, ("post-read actions of " + variable).c_str());
}

bool transferVariable(ReferenceKernel& kernel, DeviceLink& link, const std::string& variable, bool write) {
    Transcript* t = link.transcript();
    const std::int32_t operation = write ? kOperationWrite : kOperationRead;
    // Commands are tried in list order and the first transaction that fits is sent, and no other.
    // Within a transaction, a field that carries the variable directly is tried before selection
    // through an index.
    for (const auto& ref : kernel.commandList().items()) {
        const std::string command = keyOf(ref.get()).name;
        const device::CommandLayout c = link.layoutOf(command);
        if (c.operation != operation) continue;
        for (const auto& tr : c.transactions) {
            // A write needs the variable in what is sent, a read needs it in what comes back.
            const auto& fields = write ? tr.request : tr.reply;
            for (const auto& f : fields)
                if (!f.constant && f.name == variable) {
                    link.exchange(c.number, tr.number);
                    return true;
                }
            // An element selected by the transaction's index variable.
            for (const auto& f : tr.request) {
                if (!f.index || f.name.empty()) continue;
                const std::string array = link.indexedArray(f.name);
                if (array.empty()) continue;
                for (const ElementRef& e : elementsOf(kernel, array)) {
                    if (e.name != variable) continue;
                    // An element written without an index is selected with 0.
                    const std::int16_t number = e.index.value_or(0);
                    if (t) t->line(f.name + " = " + std::to_string(number) + " (selects " + variable + ")");
                    // Has to be set before the exchange, which takes the request's values from the
                    // kernel's variables. If the element SPEED_3 has index 3, the index variable
                    // becomes 3 and the request then selects SPEED_3. The index variable keeps
                    // that number afterwards.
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

EditResult editVariable(ReferenceKernel& kernel, const std::string& variable, const std::string& value,
                        const RunOptions& options) {
    if (!kernel.items().find(RefKey{variable, kKindVariable}))
        throw ComError{ZEB_E_NOTFOUND, "Kernel.Edit", "no variable named " + variable};
    if (!options.link) throw ComError{E_UNEXPECTED, "Kernel.Edit", "no device is connected"};
    DeviceLink& link = *options.link;
    Transcript* t = options.transcript;
    const std::string& lang = options.language;

    const Computed attrs = computedVariable(kernel, variable);
    const Variable& v = *attrs.variable;
    // An empty handling list places no restriction; a list that has entries must include the write
    // flag.
    if (!v.handling().empty() && !flagOf(v.handling(), kHandlingWrite))
        throw ComError{E_INVALIDARG, "Kernel.Edit", variable + " cannot be written"};
    if (!validNow(kernel, variable))
        throw ComError{E_INVALIDARG, "Kernel.Edit", variable + " is not valid in the current state"};
    Var newValue = typedValue(kernel, variable, value);
    // Last of the checks: a refusal up to here comes before this function has run a method or
    // stored a value.
    accept(attrs.type(), variable, newValue, lang);

    // Values and views must describe the same state, since `viewsAfter` relies on the difference
    // in values to decide which views to recompute. Both are taken ahead of the pre-edit actions,
    // so the reported changes include what the actions and the later reads cause.
    const ValueMap valuesBefore = kernel.values().all();
    const auto before = viewAll(kernel, lang);
    if (t) t->line("edit " + variable + (v.label() ? " (" + localText(*v.label(), lang) + ")" : ""), Shown::Both);
    Nested in(t);
    EditResult result;

    RunOptions actions = options;
    // Pre-edit and post-edit actions run with no action variable, whatever the caller's options
    // held; the post-write actions get the edited one.
    actions.actionVariable.clear();
    // An abort here ends the edit before the new value is stored and before the write below; the
    // result then lists no changes.
    if (!runAll(kernel, namesIn(v.preEditList()), actions, "pre-edit actions")) {
        if (t) t->line("the edit ends: a pre-edit action was aborted", Shown::Both);
        result.completed = false;
        return result;
    }

    const Var old = kernel.values().get(variable);
    // Changes the kernel's value only. The post-edit actions therefore already see the new value,
    // and a later write request takes it from here.
    kernel.values().set(variable, newValue);
    if (t && t->verbose())
        t->line("value " + variable + ": " + showValue(variable, old) + " -> " + showValue(variable, newValue));
    else if (t)
        t->line("value: " + valueInWords(kernel, variable, old, lang) + " -> " +
                    valueInWords(kernel, variable, newValue, lang),
                Shown::Step);

    // Cleared after the pre-edit actions and before the post-edit ones, so that the test below
    // answers only for writes made by the post-edit actions.
    link.clearWritten();
    // Computed again because the new value may change which post-edit actions apply. The names are
    // copied out before the temporary object goes away.
    const bool completed = runAll(kernel, namesIn(computedVariable(kernel, variable).variable->postEditList()), actions,
                                  "post-edit actions");
    // Unlike an aborted pre-edit action, this does not end the edit: the remaining post-edit
    // actions are skipped, and the steps below still run.
    if (!completed && t) t->line("a post-edit action was aborted", Shown::Both);

    // A post-edit action that has already sent the variable successfully makes a second write
    // needless.
    if (link.written().count(variable)) {
        if (t) t->line("written by a post-edit action: " + variable);
    } else {
        if (t) t->line("write " + variable + ":");
        Nested w(t);
        transferVariable(kernel, link, variable, true);
    }

    RunOptions writeActions = options;
    writeActions.actionVariable = variable;
    // The list is computed once more, since the write's reply may have stored values that it
    // depends on.
    runAll(kernel, namesIn(computedVariable(kernel, variable).variable->postWriteList()), writeActions,
           "post-write actions");

    for (const auto& ref : kernel.relationList().items()) {
        const std::string relation = keyOf(ref.get()).name;
        // Each relation is computed when its turn comes, so it follows values stored by the reads
        // of the relations before it.
        Outcome o = kernel.computeAttrs(kKindRelation, relation);
        if (failed(o.hr)) throw o.error;
        const RefreshRelation* rel = ownAs<RefreshRelation>(o.object.get());
        if (!rel) continue;
        std::vector<std::string> watch = namesIn(rel->watch());
        if (std::find(watch.begin(), watch.end(), variable) == watch.end()) continue;
        if (t) t->line("refresh " + relation + ":");
        Nested r(t);
        // Each variable to update gets a read of its own, in the order of the list.
        for (const std::string& update : namesIn(rel->update())) {
            if (t) t->line("read " + update + ":");
            Nested u(t);
            transferVariable(kernel, link, update, false);
        }
    }

    // Comes last because every action and read above may still have changed a value.
    result.changes = changesOf(before, viewsAfter(kernel, before, valuesBefore, lang));
    showChanges(result.changes, t);
    return result;
}

}  // namespace zeb::ref
