// A kernel with the component, a simulated device that follows the
// component's layouts, and a scripted user: methods run end to end.
#pragma once

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ddhost/host.h"
#include "refkernel/methods.h"
#include "tests/support/fixture.h"

namespace zeb::test {

// The built-in default device's values.
inline std::vector<std::pair<std::string, Var>> defaultValues() {
    std::vector<std::pair<std::string, Var>> out;
    auto doc = nlohmann::json::parse(ddhost::defaultDeviceJson());
    for (auto& [name, v] : doc.items()) out.emplace_back(name, ddhost::toValue(v, name));
    return out;
}

// Members are destroyed in reverse order of declaration, so `link` goes before the device, the
// transcript and the kernel it was built on. Keep that order when adding members.
struct Bench {
    Loaded f;
    ref::Transcript transcript;
    std::unique_ptr<device::Device> device;
    std::unique_ptr<ref::DeviceLink> link;

    // Kernel and device both start from the default device; `kernel` and
    // `image` then change single values on either side.
    Bench(std::initializer_list<std::pair<const char*, Var>> kernel = {},
          std::initializer_list<std::pair<const char*, Var>> image = {}) {
        auto values = defaultValues();
        for (auto& [name, v] : values) f.set(name.c_str(), v);
        for (auto& [name, v] : kernel) f.set(name, v);
        // Loaded's constructor has already loaded the variables once, without these values.
        // Loading again after the sets lets the variables be computed from the values given here.
        f.kernel.loadVariables();
        device::Image img;
        // The image starts from the defaults and not from the kernel, so a value given only in
        // `kernel` leaves the two sides different until a method transfers it.
        for (auto& [name, v] : values) img[name] = v;
        for (auto& [name, v] : image) img[name] = v;
        device = std::make_unique<device::Device>(ref::describeDevice(f.kernel), img);
        link = std::make_unique<ref::DeviceLink>(f.kernel, *device, &transcript);
        // Drops what the setup recorded, so that calls() starts with the first method run.
        f.kernel.recorder().clear();
    }

    // Neither the transcript nor the record is cleared here: after two runs on one Bench, sends()
    // and calls() list both.
    ref::RunResult run(const std::string& method, std::deque<std::string> answers = {}, int abortAt = 0,
                       bool inAbort = false, std::string action = "") {
        ref::ScriptedUser user(std::move(answers), abortAt);
        ref::RunOptions o;
        o.user = &user;
        o.link = link.get();
        o.transcript = &transcript;
        o.inAbort = inAbort;
        o.actionVariable = std::move(action);
        return ref::runMethod(f.kernel, method, o);
    }

    Var value(const char* name) { return f.kernel.values().get(name); }
    Var onDevice(const char* name) {
        // A name the device does not have gives an empty variant instead of failing.
        auto it = device->image().find(name);
        return it == device->image().end() ? Var() : it->second;
    }

    // The commands sent, as "174:2927" (parameter transfers) or "38".
    std::vector<std::string> sends() const {
        // Group 1 is the number before the slash and group 2 everything after the arrow. A line "X
        // 174/2 -> varIdx11=2927" gives "174:2927"; without varIdx11 it gives "174".
        static const std::regex sent(R"(^\s*\w+ (\d+)/\d+ ->(.*)$)");
        static const std::regex param(R"(varIdx11=(\d+))");
        std::vector<std::string> out;
        for (const auto& l : transcript.lines()) {
            std::smatch m, p;
            if (!std::regex_match(l, m, sent)) continue;
            std::string s = m[1];
            // A named copy, because the match `p` keeps iterators into the string it searched.
            std::string rest = m[2];
            if (std::regex_search(rest, p, param)) s += ":" + p[1].str();
            out.push_back(s);
        }
        return out;
    }

    // The builtins called, as "Method.Builtin(args)", optionally only those
    // of the given names.
    std::vector<std::string> calls(std::initializer_list<const char*> only = {}) {
        std::vector<std::string> out;
        for (const auto& l : f.lines("MethodContext(")) {
            // lines() matches its text anywhere in a line; only lines that start with it are calls
            // on the context itself.
            if (l.rfind("MethodContext(", 0) != 0) continue;
            std::string s = l.substr(std::string("MethodContext(").size());
            auto close = s.find(").");
            std::string method = s.substr(0, close), rest = s.substr(close + 2);
            bool keep = only.size() == 0;
            // The name must be followed by "(" or the end, so asking for "get" does not also keep
            // "get_more(1)".
            for (const char* o : only)
                if (rest.rfind(o, 0) == 0 &&
                    (rest.size() == std::string(o).size() || rest[std::string(o).size()] == '('))
                    keep = true;
            if (keep) out.push_back(method + "." + rest);
        }
        return out;
    }

    bool transcriptHas(const std::string& part) const {
        for (const auto& l : transcript.lines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

}  // namespace zeb::test
