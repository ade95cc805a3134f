// Failure of any single kernel call: every request of a full export and every
// method run is repeated once per kernel call it makes, with that call failing.
// Each time the request must fail with error information (a source and a
// description), and the component must hold none of the kernel's objects
// afterwards. The same sweep again hands back nothing with success from each
// call that hands back an object: the request fails as cleanly (or does
// without the object, where nothing is a valid answer), and never crashes.
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "tests/support/environment.h"
#include "tests/support/method_bench.h"

using namespace zeb;

namespace {

using Request = std::function<ref::Outcome()>;

enum class Fault { Fail, Null };

// Findings, at most a few per request.
struct Sweep {
    std::vector<std::string> faults;
    std::uint64_t runs = 0;
    Fault fault = Fault::Fail;

    // stride > 1: every call up to the 10th, then every stride-th. Handing
    // back nothing can only hit a call that hands back an object, so that
    // mode sweeps the calls that did in the run without a fault.
    void run(ref::ReferenceKernel& k, const std::string& what, const Request& request, std::uint64_t stride = 1) {
        ref::Layer& layer = *k.layer();
        layer.failCall(0);
        layer.clearLeaks();
        request();
        const std::uint64_t calls = layer.calls();
        check(layer, what + " without a fault", true);
        std::vector<std::uint64_t> targets;
        if (fault == Fault::Fail)
            for (std::uint64_t n = 1; n <= calls; ++n) targets.push_back(n);
        else
            targets.assign(layer.objectCalls().begin(), layer.objectCalls().end());
        int found = 0;
        for (std::size_t i = 0; i < targets.size() && found < 3; i += i < 10 ? 1 : stride) {
            const std::uint64_t n = targets[i];
            if (fault == Fault::Fail)
                layer.failCall(n);
            else
                layer.nullCall(n);
            ref::Outcome o = request();
            ++runs;
            if (!layer.faultHit()) continue;  // a run that made fewer calls, or no object came back
            const std::string at = what + " with call " + std::to_string(n) + " of " + std::to_string(calls) +
                                   (fault == Fault::Fail ? " failing" : " handing back nothing");
            if (!failed(o.hr) && fault == Fault::Fail) faults.push_back(at + ": reported success"), ++found;
            // Handed back nothing, a nested request of the kernel may fail
            // without error information of its own: crash and leaks are
            // what this mode looks for.
            else if (fault == Fault::Fail && (o.error.source.empty() || o.error.description.empty()))
                faults.push_back(at + ": no error information"), ++found;
            if (!check(layer, at, false)) ++found;
        }
        layer.failCall(0);
    }

    bool check(ref::Layer& layer, const std::string& at, bool clean) {
        bool ok = layer.held() == 0 && layer.leaks().empty();
        if (!ok) {
            std::string held;
            for (const auto& l : layer.leaks()) held += " [" + l + "]";
            faults.push_back(at + ": the component still holds" + held);
        }
        layer.clearLeaks();
        (void)clean;
        return ok;
    }
};

ref::Outcome varType(ref::ReferenceKernel& k, const std::string& name) {
    ref::Outcome o;
    IUnknown* raw = k.freshObject(kKindVariable, name).detach();
    RtClearErrorInfo();
    o.hr = k.model()->ComputeVarType(k.kernel(), k.host(), str(name), &raw);
    o.object = Ptr<IUnknown>(raw, false);
    if (failed(o.hr)) o.error = takeError(o.hr);
    return o;
}

// Variables are most of the description and alike in what they call: every
// variable's attributes, validity and type are swept for the variables whose
// handlers call the kernel most differently (every one whose name starts a
// new function block prefix) and a stride over the rest, so that the sweep
// stays quick; every command, menu, method, relation, array and collection
// is swept whole.
bool sweptVariable(std::size_t index, const std::string& name, std::string& lastPrefix) {
    std::string prefix = name.substr(0, std::min<std::size_t>(name.size(), 6));
    bool first = prefix != lastPrefix;
    lastPrefix = prefix;
    return first || index % 7 == 0;
}

class FaultSweep : public ::testing::TestWithParam<Fault> {};

TEST_P(FaultSweep, EveryRequestOfAFullExportFailsCleanly) {
    test::Bench b;
    ref::ReferenceKernel& k = b.f.kernel;
    k.recorder().enable(false);
    Sweep sweep;
    sweep.fault = GetParam();
    std::vector<std::pair<std::int32_t, std::string>> items;
    for (auto& [key, item] : k.items().items()) items.emplace_back(key.kind, key.name);
    std::size_t variables = 0;
    std::string lastPrefix;
    for (const auto& item : items) {
        // Named copies: lambdas may not capture structured bindings in clang 14.
        const std::int32_t kind = item.first;
        const std::string& name = item.second;
        if (kind == kKindVariable && !sweptVariable(variables++, name, lastPrefix)) continue;
        sweep.run(k, name + " attributes", [&] { return k.computeAttrs(kind, name); });
        if (kind == kKindVariable) {
            sweep.run(k, name + " type", [&] { return varType(k, name); });
            sweep.run(k, name + " validity",
                      [&] { return k.computeVarValidity(name, k.freshObject(kKindVariable, name)); });
        }
        if (kind == kKindMethod)
            sweep.run(k, name + " validity",
                      [&] { return k.computeMethodValidity(name, k.freshObject(kKindMethod, name)); });
    }
    EXPECT_GT(sweep.runs, 1000u);
    EXPECT_EQ(sweep.faults, std::vector<std::string>{});
}

// A message list handed back as nothing: the command request that adds a
// message (no element for varIdx11 = 5) fails with error information instead
// of calling through nothing.
TEST(FaultSweepCase, AMessageListHandedBackAsNothingFailsTheRequest) {
    test::Bench b({{"varIdx11", Var::i2(5)}});
    ref::ReferenceKernel& k = b.f.kernel;
    // The sweep repeats one request call for call: no refresh cycle may keep
    // the parameter array from one request to the next.
    k.closeCycle();
    ref::Layer& layer = *k.layer();
    layer.nullCall(0);
    ref::Outcome clean = k.computeAttrs(kKindCommand, "read_member_of_array");
    ASSERT_EQ(clean.hr, S_OK);
    ASSERT_FALSE(clean.messages.empty());
    const std::set<std::uint64_t> objectCalls = layer.objectCalls();
    ASSERT_FALSE(objectCalls.empty());
    std::vector<std::string> sources;
    for (std::uint64_t n : objectCalls) {
        layer.nullCall(n);
        ref::Outcome o = k.computeAttrs(kKindCommand, "read_member_of_array");
        if (!layer.faultHit() || !failed(o.hr)) continue;
        EXPECT_EQ(o.hr, ZEB_E_NOOBJECT) << n;
        EXPECT_NE(o.error.description, "") << n;
        sources.push_back(o.error.source);
    }
    layer.nullCall(0);
    EXPECT_NE(std::find(sources.begin(), sources.end(), "Messages"), sources.end());
}

// Method runs make thousands of kernel calls each, and every faulted run is a
// whole run again: after the first ten calls every 25th fails, or every
// ZEB_SWEEP_STRIDE-th (the sanitizer build's tests take 100, as each run
// costs some twenty times as much there).
std::uint64_t methodStride() {
    return static_cast<std::uint64_t>(test::positiveFromEnvironment("ZEB_SWEEP_STRIDE", 25));
}

TEST_P(FaultSweep, EveryMethodRunFailsCleanly) {
    const char* methods[] = {"return_to_normal",         "give_update_notice",    "send_HMIACCESSCODE",
                             "rd_HMIACCESSCODE",         "rd_HMISTATELOCKING",    "SetFloatValToZero",
                             "IsCurrSymmetry",           "IsFreqSymmetry",        "IsRelSymmetry",
                             "IsPulseFreqAssign",        "send_CURROUTPADJSEL",   "TrimmCurrOutp1",
                             "send_SYSUNITMASS",         "SetTotalizerMassUnit",  "send_SYSUNITVOL",
                             "SetTotalizerVolUnit",      "send_CURROUTPASSIGN",   "SetOpMode",
                             "reset_config_change_flag", "__ZEB__ResetCCFMethod", "header_status_update"};
    Sweep sweep;
    sweep.fault = GetParam();
    for (const char* method : methods) {
        test::Bench b;
        b.f.kernel.recorder().enable(false);
        const std::string action = std::string(method) == "SetFloatValToZero" ? "CURROUTPADJVAL" : "";
        sweep.run(
            b.f.kernel, method,
            [&] {
                ref::RunResult r = b.run(method, {"4.0", "20.0"}, 0, false, action);
                ref::Outcome o;
                o.hr = r.hr;
                o.error = r.error;
                return o;
            },
            methodStride());
    }
    EXPECT_GT(sweep.runs, 100u);
    EXPECT_EQ(sweep.faults, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultSweep, ::testing::Values(Fault::Fail, Fault::Null),
                         [](const ::testing::TestParamInfo<Fault>& i) {
                             return std::string(i.param == Fault::Fail ? "CallFails" : "NothingHandedBack");
                         });

}  // namespace
