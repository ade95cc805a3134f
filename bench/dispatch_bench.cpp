// Name dispatch: the lookup of a name in each dispatch table beside a plain
// linear scan of the same names in registration order (the reference, kept
// here only) and beside one comparison of two names of the same length.
//
//   Lookup/<table>/<case>   the dispatch's own lookup: the name's position in its list
//                           (the entry at that position is read from constant
//                           tables after it; BM_DispatchLookup in requests_bench
//                           times both)
//   Linear/<table>/<case>   comparing the names one after another
//   CompareOneName          one equality test of two equal names of 22 bytes
//
// Cases: first, middle and last entry of the table, a name it does not hold,
// and the middle entry with the case of its first letter changed.
#include <benchmark/benchmark.h>

#include <cctype>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/dispatch.h"
#include "shell/names.h"

using namespace zeb;

namespace {

struct TableCase {
    const char* label;
    shell::Aspect aspect;
    std::span<const std::string_view> (*names)();
};

const TableCase kTables[] = {
    {"VarAttrs", shell::Aspect::VarAttrs, shell::variableNames},
    {"VarValidity", shell::Aspect::VarValidity, shell::variableNames},
    {"CmdAttrs", shell::Aspect::CmdAttrs, shell::commandNames},
    {"MenuAttrs", shell::Aspect::MenuAttrs, shell::menuNames},
    {"MethodAttrs", shell::Aspect::MethodAttrs, shell::methodNames},
    {"MethodValidity", shell::Aspect::MethodValidity, shell::methodNames},
    {"MethodBody", shell::Aspect::MethodBody, shell::methodNames},
    {"Relations", shell::Aspect::Relations, shell::relationNames},
    {"Arrays", shell::Aspect::Arrays, shell::arrayNames},
    {"Collections", shell::Aspect::Collections, shell::collectionNames},
};

std::string otherCase(std::string_view name) {
    std::string s(name);
    for (char& c : s) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            c = std::islower(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(c))
                                                            : static_cast<char>(std::tolower(c));
            break;
        }
    }
    return s;
}

// The names of a case, held in a buffer of their own (not the table's).
std::vector<std::pair<const char*, std::string>> cases(std::span<const std::string_view> names) {
    return {
        {"first", std::string(names.front())},        {"middle", std::string(names[names.size() / 2])},
        {"last", std::string(names.back())},          {"unknown", "NOSUCHITEM_Menu"},
        {"case", otherCase(names[names.size() / 2])},
    };
}

// The reference: compare in registration order until equal.
int linearScan(std::span<const std::string_view> names, std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

void lookup(benchmark::State& state, shell::Aspect aspect, std::string name) {
    const shell::Table& t = shell::table(aspect);
    std::string_view n = name;
    for (auto _ : state) {
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(t.position(n));
    }
}

void linear(benchmark::State& state, std::span<const std::string_view> names, std::string name) {
    std::string_view n = name;
    for (auto _ : state) {
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(linearScan(names, n));
    }
}

void compareOneName(benchmark::State& state) {
    const std::string a = "SENSCORIOLISPARAC5ORIG", b = a;
    std::string_view x = a, y = b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        benchmark::DoNotOptimize(x == y);
    }
}

const bool registered = [] {
    for (const TableCase& t : kTables) {
        for (auto& [label, name] : cases(t.names())) {
            std::string suffix = std::string(t.label) + "/" + label;
            benchmark::RegisterBenchmark(("Lookup/" + suffix).c_str(), lookup, t.aspect, name);
            benchmark::RegisterBenchmark(("Linear/" + suffix).c_str(), linear, t.names(), name);
        }
    }
    benchmark::RegisterBenchmark("CompareOneName", compareOneName);
    return true;
}();

}  // namespace
