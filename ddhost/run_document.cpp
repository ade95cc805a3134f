/*
 * Turns a finished run or edit into JSON text, or its changed values into lines of words. All
 * three public functions take the values before and after and find the differences through
 * forEachChange, so they agree on what counts as a change. The documents are built as ordered
 * objects, which print keys in the order they are inserted, and leave through textOf. Nothing here
 * alters the run or its value maps.
 */
#include "ddhost/run_document.h"

#include <type_traits>
#include <variant>

#include <nlohmann/json.hpp>

#include "refkernel/object_json.h"
#include "refkernel/transcript.h"

namespace zeb::ddhost {

using nlohmann::json;
// Keys in the order a reader expects them.
using ordered = nlohmann::ordered_json;

namespace {

// Compared as the document shows them: a reply that stores 0 as a byte
// where the kernel held 0 as an integer changes nothing.
bool same(const Var& a, const Var& b) { return ref::callValue(a) == ref::callValue(b); }

// The place where a value listed under its variable's name is masked. Code that adds such a value
// to a document should come through here and not call callValue directly.
json valueOf(const std::string& name, const Var& v) {
    return ref::isSecret(name) ? json(ref::kMasked) : ref::callValue(v);
}

// A call's argument or result as the document shows it.
json callJson(const ref::CallValue& value) {
    // The three branches cover the kinds of alternative: an empty one becomes null, a Var is
    // converted by the kernel's own rule, and the rest are types that json takes as they are. A
    // new alternative must fit the last branch or get its own.
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return nullptr;
            else if constexpr (std::is_same_v<T, Var>)
                return ref::callValue(v);
            else
                return v;
        },
        value);
}

ordered argsJson(const std::vector<ref::CallValue>& args) {
    // Started as an array so that a call without arguments prints [] and not null.
    ordered out = ordered::array();
    for (const ref::CallValue& a : args) out.push_back(ordered(callJson(a)));
    return out;
}

// Calls `each(name, before or nullptr, after or nullptr)` for every variable
// whose value changed, in name order.
template <class F>
void forEachChange(const ref::ValueMap& before, const ref::ValueMap& after, F&& each) {
    // Collected before any callback runs, because changes come from two passes and the map merges
    // them into one name order. It holds pointers into `before` and `after`, which must stay
    // unchanged until the callbacks are done.
    std::map<std::string, std::pair<const Var*, const Var*>> changed;
    for (const auto& [name, now] : after) {
        auto was = before.find(name);
        // A variable that is new but empty is no change: missing and empty count as the same. So
        // missing to 5 is reported with a null `before`, and missing to empty is skipped.
        if (was == before.end() ? now.isEmpty() : same(was->second, now)) continue;
        changed[name] = {was == before.end() ? nullptr : &was->second, &now};
    }
    // The second pass finds variables that are gone afterwards, which the first cannot see. One
    // that was already empty is skipped by the same rule.
    for (const auto& [name, was] : before)
        if (!after.count(name) && !was.isEmpty()) changed[name] = {&was, nullptr};
    for (const auto& [name, pair] : changed) each(name, pair.first, pair.second);
}

// A value that the run took away reads as null.
ordered changedValues(const ref::ValueMap& before, const ref::ValueMap& after) {
    // Started as an object so that a run without changes prints {} and not null.
    json values = json::object();
    forEachChange(before, after, [&](const std::string& name, const Var*, const Var* now) {
        values[name] = now ? valueOf(name, *now) : json(nullptr);
    });
    return ordered(values);
}

// Request and reply have the same shape, so one lambda builds both. Each value stands beside its
// words, which were made when the exchange was recorded and are copied here.
ordered exchangesOf(const std::vector<ref::Exchange>& exchanges) {
    const auto list = [](const std::vector<ref::Exchange::Value>& values) {
        ordered out = ordered::array();
        for (const auto& v : values)
            out.push_back(
                ordered{{"variable", v.variable}, {"value", valueOf(v.variable, v.value)}, {"text", v.words}});
        return out;
    };
    ordered out = ordered::array();
    for (const ref::Exchange& e : exchanges)
        out.push_back(ordered{{"command", e.command},
                              {"number", e.number},
                              {"transaction", e.transaction},
                              {"request", list(e.request)},
                              {"reply", list(e.reply)},
                              {"response", ordered{{"code", e.code}, {"text", e.response}}}});
    return out;
}

// Indents by two spaces and keeps non-ASCII text as it is. Bytes that are not valid UTF-8 are
// replaced; the default handler would throw and lose the whole document.
std::string textOf(const ordered& doc) { return doc.dump(2, ' ', false, ordered::error_handler_t::replace); }

}  // namespace

std::string runDocument(const std::string& method, const std::string& language, const ref::RunResult& run,
                        const ref::ValueMap& before, const ref::ValueMap& after, const RunNotes& notes) {
    ordered calls = ordered::array();
    for (const ref::MethodCall& c : run.calls) {
        ordered call{{"method", c.method}, {"in_abort", c.inAbort}, {"builtin", c.builtin}, {"args", argsJson(c.args)}};
        // The key is left out when the call recorded no result, which a reader can tell from a
        // result that is null.
        if (c.result) call["result"] = ordered(callJson(*c.result));
        if (!c.actionOf.empty()) call["action_of"] = c.actionOf;
        calls.push_back(std::move(call));
    }
    // The order of this list is the order of the keys in the text. `calls` is moved in, so it must
    // not be used afterwards.
    ordered doc{{"format", "ddhost-run/1"},
                {"method", method},
                {"lang", language},
                {"calls", std::move(calls)},
                {"aborted", run.aborted},
                {"values", changedValues(before, after)},
                {"exchanges", exchangesOf(notes.exchanges)},
                {"unused_answers", notes.unused}};
    return textOf(doc);
}

std::vector<std::string> valuesChanged(ref::ReferenceKernel& kernel, const ref::ValueMap& before,
                                       const ref::ValueMap& after, const std::string& language) {
    std::vector<std::string> out;
    forEachChange(before, after, [&](const std::string& name, const Var* was, const Var* now) {
        const auto words = [&](const Var* v) {
            // A null pointer marks the side on which the variable did not exist, so a new value
            // reads "no value -> ...".
            return v ? ref::valueInWords(kernel, name, *v, language) : std::string("no value");
        };
        out.push_back(ref::variableInWords(kernel, name, language) + ": " + words(was) + " -> " + words(now));
    });
    return out;
}

std::string editDocument(ref::ReferenceKernel& kernel, const std::string& variable, const std::string& language,
                         const ref::EditResult& edit, const ref::ValueMap& before, const ref::ValueMap& after,
                         const RunNotes& notes) {
    // Used for both sides of the edited variable, which is shown even if its value did not change;
    // `values` further down holds only differences.
    const auto at = [&](const ref::ValueMap& values) {
        auto it = values.find(variable);
        if (it == values.end()) return ordered{{"value", nullptr}, {"text", "no value"}};
        return ordered{{"value", valueOf(variable, it->second)},
                       {"text", ref::valueInWords(kernel, variable, it->second, language)}};
    };
    // Taken from the edit result in its order and not compared here, unlike the values.
    ordered attributes = ordered::array();
    for (const ref::AttributeChange& c : edit.changes)
        attributes.push_back(ordered{{"variable", c.variable},
                                     {"attribute", ref::attributeName(c.attribute)},
                                     {"before", c.before},
                                     {"after", c.after}});
    ordered doc{{"format", "ddhost-edit/1"},
                {"variable", variable},
                {"lang", language},
                {"before", at(before)},
                {"after", at(after)},
                {"completed", edit.completed},
                {"exchanges", exchangesOf(notes.exchanges)},
                {"values", changedValues(before, after)},
                {"attributes", std::move(attributes)},
                {"unused_answers", notes.unused}};
    return textOf(doc);
}

}  // namespace zeb::ddhost
