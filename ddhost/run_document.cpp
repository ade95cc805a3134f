#include "ddhost/run_document.h"

#include "refkernel/transcript.h"

namespace zeb::ddhost {

using nlohmann::json;

namespace {

// Compared as the document shows them: a reply that stores 0 as a byte
// where the kernel held 0 as an integer changes nothing.
bool same(const Var& a, const Var& b) { return ref::callValue(a) == ref::callValue(b); }

json valueOf(const std::string& name, const Var& v) {
    return ref::isSecret(name) ? json(ref::kMasked) : ref::callValue(v);
}

}  // namespace

std::string runDocument(const std::string& method, const std::string& language, const ref::RunResult& run,
                        const ref::ValueMap& before, const ref::ValueMap& after) {
    // Keys in the order a reader expects them.
    using ordered = nlohmann::ordered_json;
    ordered calls = ordered::array();
    for (const ref::MethodCall& c : run.calls) {
        ordered call{{"method", c.method}, {"in_abort", c.inAbort}, {"builtin", c.builtin}, {"args", ordered(c.args)}};
        if (c.result) call["result"] = ordered(*c.result);
        if (!c.actionOf.empty()) call["action_of"] = c.actionOf;
        calls.push_back(std::move(call));
    }

    // A value that the run took away reads as null.
    json values = json::object();
    for (const auto& [name, now] : after) {
        auto was = before.find(name);
        if (was == before.end() ? now.isEmpty() : same(was->second, now)) continue;
        values[name] = valueOf(name, now);
    }
    for (const auto& [name, was] : before)
        if (!after.count(name) && !was.isEmpty()) values[name] = nullptr;

    ordered doc{{"format", "ddhost-run/1"},  {"method", method},       {"lang", language},
                {"calls", std::move(calls)}, {"aborted", run.aborted}, {"values", ordered(values)}};
    return doc.dump(2, ' ', false, ordered::error_handler_t::replace);
}

}  // namespace zeb::ddhost
