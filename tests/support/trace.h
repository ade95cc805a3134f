// The kernel's record of the calls the component made, as tests compare it.
//
// The typed record (ref::Recording) names each call's object by class and
// name, and each object by a handle: callsOf, madeAt and resolvedVariables
// read it directly. The recorder's text lines carry serial numbers for unnamed
// objects ("TypeSpec#41") that depend on everything the process made
// before; blankSerials and renumberSerials take them out.
#pragma once

#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "refkernel/recording.h"

namespace zeb::test {

using Lines = std::vector<std::string>;

// The calls that `request` makes the component make, recorded.
template <class F>
ref::Recording recorded(ref::ReferenceKernel& kernel, F&& request) {
    ref::Recording rec;
    rec.capture(kernel);
    request();
    rec.stop();
    return rec;
}

// The record's calls in order; only those on objects of class `cls` and of
// member `member` where these are given.
inline std::vector<const ref::Event*> callsOf(const ref::Recording& rec, std::string_view cls = {},
                                              std::string_view member = {}) {
    std::vector<const ref::Event*> out;
    for (const ref::Event& e : rec.events())
        if (e.type == ref::Event::Call && (cls.empty() || e.cls == cls) && (member.empty() || e.member == member))
            out.push_back(&e);
    return out;
}

// Where in the record the object of `handle` was made; the record's size
// when the record does not show it being made.
inline std::size_t madeAt(const ref::Recording& rec, std::uint64_t handle) {
    const auto& events = rec.events();
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].type == ref::Event::Create && events[i].result == handle) return i;
    return events.size();
}

namespace trace_detail {

inline bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
inline bool letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Calls `serial(out, cls, number)` for every '#' followed by digits (`cls`:
// the letters right before it, possibly none) and copies the rest of `line`.
template <class F>
std::string rewrite(const std::string& line, F serial) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t i = line.find('#'); i != std::string::npos; i = line.find('#', i + 1)) {
        std::size_t end = i + 1;
        while (end < line.size() && digit(line[end])) ++end;
        if (end == i + 1) continue;
        std::size_t start = i;
        while (start > at && letter(line[start - 1])) --start;
        out.append(line, at, start - at);
        serial(out, line.substr(start, i - start), line.substr(i + 1, end - i - 1));
        at = end;
        i = end - 1;
    }
    return out.append(line, at, std::string::npos);
}

}  // namespace trace_detail

// Serial numbers blanked: "ArrayElement#17" -> "ArrayElement#".
inline std::string blankSerials(const std::string& line) {
    return trace_detail::rewrite(line, [](std::string& out, const std::string& cls, const std::string&) {
        out += cls;
        out += '#';
    });
}

inline Lines blankSerials(const Lines& lines) {
    Lines out;
    out.reserve(lines.size());
    for (const std::string& l : lines) out.push_back(blankSerials(l));
    return out;
}

// Serial numbers of named classes renumbered per class in order of first
// appearance ("TypeSpec#2817" -> "TypeSpec#1"), without the lines that
// contain one of `drop`.
inline Lines renumberSerials(const Lines& lines, const std::vector<std::string>& drop = {}) {
    std::map<std::string, std::map<std::string, int>> seen;
    Lines out;
    for (const std::string& l : lines) {
        bool skip = false;
        for (const std::string& d : drop) skip = skip || l.find(d) != std::string::npos;
        if (skip) continue;
        out.push_back(trace_detail::rewrite(l, [&](std::string& o, const std::string& cls, const std::string& number) {
            o += cls;
            o += '#';
            if (cls.empty()) {
                o += number;
                return;
            }
            auto& ids = seen[cls];
            o += std::to_string(ids.emplace(number, static_cast<int>(ids.size()) + 1).first->second);
        }));
    }
    return out;
}

// The variables that the record's ResolveVariable calls resolved (by a
// reference of kind 0 that the component initialised), in order; only those
// after the first call of member `after` where it is given.
inline Lines resolvedVariables(const ref::Recording& rec, std::string_view after = {}) {
    std::map<std::uint64_t, const ref::Event*> inits;
    Lines out;
    bool started = after.empty();
    for (const ref::Event* call : callsOf(rec)) {
        const std::string_view member = call->member;
        started = started || member == after;
        if (std::string_view(call->cls) == "ItemRef" && member == "Init" && call->args.size() == 2)
            inits[call->self] = call;
        if (!started || member != "ResolveVariable" || call->args.empty()) continue;
        auto init = inits.find(call->args[0].h);
        if (init != inits.end() && init->second->args[1].d == 0) out.push_back(init->second->args[0].s);
    }
    return out;
}

}  // namespace zeb::test
