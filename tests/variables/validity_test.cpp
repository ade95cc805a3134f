// Validity: the rule table covers every registered variable once, the rules
// read what they should (gates skip, both sides of and/or are read), and the
// attribute and validity requests leave the same Valid in every state.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "refkernel/objects.h"
#include "shell/names.h"
#include "tests/support/fixture.h"
#include "variables/validity.h"

namespace zeb::test {
namespace {

using vars::Cond;

// Returns a borrowed pointer that is usable only while obj keeps the object alive. The cast gives
// null for another kind of object, and the callers use the result unchecked, so they must pass
// objects made as kKindVariable.
ref::Variable* kernelVariable(const Ptr<IUnknown>& obj) { return dynamic_cast<ref::Variable*>(ref::baseOf(obj.get())); }

// Counts the recorded lines that hold a resolve call, each adding 0 or 1. The count runs from the
// last clearing of the recorder, so it has to be taken right after validAfter to cover one
// request.
int resolves(Loaded& d) {
    int n = 0;
    for (const std::string& l : d.lines()) n += l.find(".ResolveVariable(") != std::string::npos;
    return n;
}

// Valid after a validity request on a fresh object that arrived with `before`.
bool validAfter(Loaded& d, const std::string& name, bool before) {
    Ptr<IUnknown> obj = d.kernel.freshObject(kKindVariable, name);
    // The starting state is set before the recorder is cleared, so that only the calls of the
    // validity request remain for resolves() to count.
    kernelVariable(obj)->setValid(before);
    d.kernel.recorder().clear();
    ref::Outcome o = d.kernel.computeVarValidity(name, obj);
    // An ASSERT macro cannot be used in a function that returns a value, so a failed request is
    // reported here and the caller goes on.
    EXPECT_EQ(o.hr, S_OK) << name << ": " << o.error.description;
    return o.valid == kTrue;
}

// Counts how often each name occurs in the rule groups and then compares in both directions: names
// in the table against the registry, and registered names against the table.
TEST(ValidityTable, EveryRegisteredVariableHasExactlyOneEntry) {
    std::map<std::string, int> seen;
    int none = 0, always = 0, conditional = 0, conditions = 0;
    for (const vars::RuleGroup& g : vars::validityRules()) {
        for (const char* v : g.variables) ++seen[v];
        int n = static_cast<int>(g.variables.size());
        // A group without a rule leaves Valid as it arrived. The unconditional rule is recognised
        // by its address, so a second function that also returned true would be counted as a
        // condition.
        if (!g.rule)
            none += n;
        else if (g.rule == &vars::always)
            always += n;
        else {
            conditional += n;
            // Counts groups, whereas conditional counts the variables in them; one condition can
            // serve many variables.
            ++conditions;
        }
    }
    std::set<std::string> registered;
    for (std::string_view n : shell::variableNames()) registered.emplace(n);
    for (auto& [name, count] : seen) {
        // A variable listed in two groups, or twice in one, reaches 2 here. Which of the two rules
        // would apply is then not clear from the table.
        EXPECT_EQ(count, 1) << name;
        EXPECT_TRUE(registered.count(name)) << name << " is not registered";
    }
    for (const std::string& n : registered) EXPECT_TRUE(seen.count(n)) << n << " has no entry";
    // The first three counts add up to 363, the number of registered variables when the checks
    // above hold. Moving a variable from one kind to another keeps that sum but changes two of the
    // counts, so it still shows.
    EXPECT_EQ(none, 76);
    EXPECT_EQ(always, 72);
    EXPECT_EQ(conditional, 215);
    EXPECT_EQ(conditions, 41);
}

// Checks each result together with the number of reads, because a rule can give the right answer
// while reading too much or too little. For FREQOUTPENDFREQ, a gate value of 0 ends after one
// read. With 68 both further conditions are read, making three, even when a mode of 0 has already
// decided the result.
TEST(ValidityRules, RuleKindsAndThePointsWhereTheyTurn) {
    struct Case {
        const char* variable;
        // Variables that are not listed here stay unset in the fixture. Several cases rely on
        // this, such as the empty nominal diameter unit.
        std::vector<std::pair<const char*, Var>> values;
        bool valid;
        int reads;  // resolutions the rule makes
    };
    const Var e;  // empty
    // The range cases show that on and off values start at different points: assignment 6 makes
    // STATERELOUTPVALON valid but STATERELOUTPVALOFF invalid, 17 still suits the off value, and 18
    // is too high for the on value. Their three reads are the gate and one for each bound. A byte
    // 68 opens the gate of service1 just as a 16-bit one would.
    const Case cases[] = {
        // Always valid, whatever Valid held before.
        {"HMIDAMPING", {}, true, 0},
        // Gates: a failed gate reads nothing of what it guards.
        {"FREQOUTPENDFREQ", {{"HWBLOCKTABLEENTRY2", Var::i2(0)}, {"PULSEFREQOUTPOPERATIONMODE", Var::i2(1)}}, false, 1},
        {"FREQOUTPENDFREQ",
         {{"HWBLOCKTABLEENTRY2", Var::i2(68)},
          {"PULSEFREQOUTPOPERATIONMODE", Var::i2(1)},
          {"FREQOUTPASSIGN", Var::i2(2)}},
         true,
         3},
        {"FREQOUTPENDFREQ",
         {{"HWBLOCKTABLEENTRY2", Var::i2(68)},
          {"PULSEFREQOUTPOPERATIONMODE", Var::i2(0)},
          {"FREQOUTPASSIGN", Var::i2(2)}},
         false,
         3},  // both sides of and
        {"service1", {{"HWBLOCKTABLEENTRY2", Var::i2(1)}, {"PULSEFREQOUTPOPERATIONMODE", Var::i2(0)}}, false, 1},
        {"service1", {{"HWBLOCKTABLEENTRY2", Var::ui1(68)}, {"PULSEFREQOUTPOPERATIONMODE", Var::i2(0)}}, true, 2},
        {"FREQOUTPMEASURINGMODE", {{"HMISTATELOCKING", Var::i2(2)}, {"HWBLOCKTABLEENTRY2", Var::i2(68)}}, false, 1},
        {"FREQOUTPMEASURINGMODE", {{"HMISTATELOCKING", Var::i2(3)}, {"HWBLOCKTABLEENTRY2", Var::i2(68)}}, true, 2},
        // Ranges, inclusive.
        {"STATERELOUTPVALON", {{"HWBLOCKTABLEENTRY3", Var::i2(72)}, {"STATERELOUTPASSIGN", Var::i2(6)}}, true, 3},
        {"STATERELOUTPVALOFF", {{"HWBLOCKTABLEENTRY3", Var::i2(72)}, {"STATERELOUTPASSIGN", Var::i2(6)}}, false, 3},
        {"STATERELOUTPVALOFF", {{"HWBLOCKTABLEENTRY3", Var::i2(72)}, {"STATERELOUTPASSIGN", Var::i2(17)}}, true, 3},
        {"STATERELOUTPVALON", {{"HWBLOCKTABLEENTRY3", Var::i2(72)}, {"STATERELOUTPASSIGN", Var::i2(18)}}, false, 3},
        {"STATERELOUTPVALON", {{"HWBLOCKTABLEENTRY3", Var::i2(0)}, {"STATERELOUTPASSIGN", Var::i2(7)}}, false, 1},
        // Or: every term read.
        {"HMIHUNDREDPERCENTMASSFLOW", {{"HMIASSIGNLINE", Var::i2(2)}}, true, 3},
        {"HMIHUNDREDPERCENTVOLFLOW", {{"HMIASSIGNLINE2", Var::i2(12)}}, true, 3},
        {"CURROUTPASSIGNEDVAL04MA", {{"CURROUTPASSIGN", Var::i2(11)}}, true, 3},
        {"CURROUTPASSIGNEDVAL04MA", {{"CURROUTPASSIGN", Var::i2(2)}}, false, 3},
        // Empty counts as 0, null compares false.
        {"CURROUTPSPAN", {{"CURROUTPASSIGN", e}}, false, 1},
        {"CURROUTPSPAN", {{"CURROUTPASSIGN", Var::null()}}, false, 1},
        {"CURROUTPSPAN", {{"CURROUTPASSIGN", Var::r8(5.0)}}, true, 1},
        {"MEASVARMASSFLOW", {{"CURROUTPASSIGN", e}}, false, 1},
        {"PULSEFREQOUTPOPERATIONMODE", {{"HWBLOCKTABLEENTRY2", Var::null()}}, false, 1},
        {"SUPERVISIONCATEGORYSYSERROR", {{"SUPERVISIONASSIGNSYSERROR", Var::null()}}, false, 1},
        {"SENSCORIOLISPARANOMINALDIAMETERMM", {}, true, 1},  // empty unit: millimetres
        {"SENSCORIOLISPARANOMINALDIAMETERINCH", {}, false, 1},
        // (service or administrator) and gas mode.
        {"SERVICECORIOLISGASTYPE", {{"HMISTATELOCKING", Var::i2(2)}, {"SERVICECORIOLISGASMODE", Var::i2(2)}}, true, 3},
        {"SERVICECORIOLISGASTYPE", {{"HMISTATELOCKING", Var::i2(1)}, {"SERVICECORIOLISGASMODE", Var::i2(2)}}, false, 3},
        {"CURROUTPADJVAL",
         {{"CURROUTPASSIGN", Var::i2(2)}, {"CURROUTPADJSEL", Var::i2(1)}, {"HMISTATELOCKING", Var::i2(3)}},
         true,
         4},
    };
    for (const Case& c : cases) {
        Loaded d;
        for (auto& [name, v] : c.values) d.set(name, v);
        // Both starting states must end in the same result, which shows that the rule really
        // writes Valid. A rule that wrote only on success would leave a stale true behind in the
        // second pass.
        for (bool before : {false, true}) {
            SCOPED_TRACE(std::string(c.variable) + (before ? " (arrived valid)" : " (arrived invalid)"));
            EXPECT_EQ(validAfter(d, c.variable, before), c.valid);
            // Must follow the call above, which clears the recorder and makes the one request
            // being counted.
            EXPECT_EQ(resolves(d), c.reads);
        }
    }
}

// Picks the two large groups out of the table by size and tries every variable in them in access
// states 0 to 3. The 23 variables need state 2 or 3, the 124 need state 3.
TEST(ValidityRules, AccessStateRowsSplitAsTheyShould) {
    std::vector<std::string> serviceRow, adminRow;
    for (const vars::RuleGroup& g : vars::validityRules()) {
        // Groups below 20 variables are skipped. Of the rest, 23 marks the service group and any
        // other size goes to the administrator list, where a further large group would replace the
        // earlier one. Changing the size of either group means adjusting these numbers.
        if (!g.rule || g.rule == &vars::always || g.variables.size() < 20) continue;
        (g.variables.size() == 23 ? serviceRow : adminRow).assign(g.variables.begin(), g.variables.end());
    }
    // Stops the test if a group was not found; the loops below would pass without checking
    // anything on an empty list.
    ASSERT_EQ(serviceRow.size(), 23u);
    ASSERT_EQ(adminRow.size(), 124u);
    for (auto [state, service, admin] : std::vector<std::tuple<int, bool, bool>>{
             {0, false, false}, {1, false, false}, {2, true, false}, {3, true, true}}) {
        Loaded d{{"HMISTATELOCKING", Var::i2(static_cast<std::int16_t>(state))}};
        SCOPED_TRACE("HMISTATELOCKING " + std::to_string(state));
        // Each variable arrives with the opposite of the expected result, so a Valid that was left
        // untouched fails.
        for (const std::string& v : serviceRow) EXPECT_EQ(validAfter(d, v, !service), service) << v;
        for (const std::string& v : adminRow) EXPECT_EQ(validAfter(d, v, !admin), admin) << v;
    }
}

// States that turn most rules both ways: access states, assignments, fitted
// modules, empty and null.
std::vector<std::vector<std::pair<const char*, Var>>> grid() {
    // Gives 14 deciding variables the same value, which drives the empty, null and zero states
    // through many rules at once.
    auto all = [](Var v) {
        std::vector<std::pair<const char*, Var>> s;
        for (const char* n :
             {"HMISTATELOCKING", "CURROUTPASSIGN", "HWBLOCKTABLEENTRY2", "HWBLOCKTABLEENTRY3", "HWBLOCKTABLEENTRY4",
              "PULSEFREQOUTPOPERATIONMODE", "FREQOUTPASSIGN", "STATERELOUTPASSIGN", "STATEINPASSIGN", "TOTASSIGN",
              "SYSUNITNOMINALDIAMETER", "HMIASSIGNLINE", "HMIASSIGNLINE2", "SUPERVISIONSIMMEASVAR"})
            s.emplace_back(n, v);
        return s;
    };
    // The three modules are always fitted and the simulation modes switched on, so that rules
    // behind those gates are reached. The arguments fan out: out goes to five assignments, while
    // mode also sets the totalizer assignment to mode + 1. For example, fitted(3, 2, 0, 7) gives
    // TOTASSIGN 1, HMIASSIGNLINE 2 and HMIASSIGNLINE2 11, and fitted(3, 5, 1, 9) gives 2, 4 and
    // 12.
    auto fitted = [](std::int16_t lock, std::int16_t assign, std::int16_t mode, std::int16_t out) {
        return std::vector<std::pair<const char*, Var>>{{"HMISTATELOCKING", Var::i2(lock)},
                                                        {"CURROUTPASSIGN", Var::i2(assign)},
                                                        {"HWBLOCKTABLEENTRY2", Var::i2(68)},
                                                        {"HWBLOCKTABLEENTRY3", Var::i2(72)},
                                                        {"HWBLOCKTABLEENTRY4", Var::i2(76)},
                                                        {"PULSEFREQOUTPOPERATIONMODE", Var::i2(mode)},
                                                        {"FREQOUTPASSIGN", Var::i2(out)},
                                                        {"PULSEOUTPASSIGN", Var::i2(out)},
                                                        {"STATERELOUTPASSIGN", Var::i2(out)},
                                                        {"STATEINPASSIGN", Var::i2(out)},
                                                        {"FREQOUTPFAILSAFEMODE", Var::i2(1)},
                                                        {"FREQOUTPSIMMODE", Var::i2(1)},
                                                        {"STATEINPSIM", Var::i2(1)},
                                                        {"STATERELOUTPSIMMODE", Var::i2(1)},
                                                        {"CURROUTPSIMMODE", Var::i2(1)},
                                                        {"CURROUTPADJSEL", Var::i2(1)},
                                                        {"TOTASSIGN", Var::i2(mode + 1)},
                                                        {"SYSUNITNOMINALDIAMETER", Var::i2(mode)},
                                                        {"SERVICECORIOLISGASMODE", Var::i2(2)},
                                                        {"PROCPARAEPD", Var::i2(1)},
                                                        {"PROCPARAZEROPOINTADJ", Var::i2(1)},
                                                        {"PROCPARAASSIGNLOWFLOW", Var::i2(out)},
                                                        {"SUPERVISIONASSIGNSYSERROR", Var::i2(1)},
                                                        {"SUPERVISIONASSIGNPROCERROR", Var::i2(1)},
                                                        {"SUPERVISIONSIMMEASVAR", Var::i2(mode)},
                                                        {"HMIASSIGNLINE", Var::i2(assign == 2 ? 2 : 4)},
                                                        {"HMIASSIGNLINE2", Var::i2(out == 7 ? 11 : 12)}};
    };
    // The fitted states cover all access states from 0 to 3. Their out values include 6, 7 and 17,
    // which lie at the edges of the status output ranges tested above.
    return {all(Var()),          all(Var::null()),    all(Var::i2(0)),    fitted(3, 2, 0, 7), fitted(3, 5, 1, 9),
            fitted(2, 11, 1, 7), fitted(1, 7, 0, 17), fitted(0, 0, 1, 0), fitted(2, 9, 0, 6)};
}

// Runs every registered variable through nine states and both starting values. It does not say
// which result is right, only that the two kinds of request agree; the expected values are in the
// tests above.
TEST(ValidityRules, AttributeAndValidityRequestsAgreeForEveryVariable) {
    for (const auto& state : grid()) {
        Loaded d;
        for (auto& [name, v] : state) d.set(name, v);
        for (std::string_view n : shell::variableNames()) {
            std::string name(n);
            for (bool before : {false, true}) {
                // The attribute request gets its own object, and validAfter creates another with
                // the same starting value. Sharing one object would let the first request's result
                // become the second one's starting state.
                Ptr<IUnknown> a = d.kernel.freshObject(kKindVariable, name);
                kernelVariable(a)->setValid(before);
                ref::Outcome attrs = d.kernel.computeAttrs(kKindVariable, name, a);
                ASSERT_EQ(attrs.hr, S_OK) << name << ": " << attrs.error.description;
                bool byValidity = validAfter(d, name, before);
                // Compares what the attribute request left on its object with what the validity
                // request reported as its outcome.
                EXPECT_EQ(kernelVariable(a)->validNow(), byValidity) << name;
                // Agreement alone would also hold if both requests forced the same value, so
                // variables without a rule must in addition keep the value they arrived with.
                if (!vars::validityRule(name)) {
                    EXPECT_EQ(byValidity, before) << name << " has no rule";
                }
            }
        }
    }
}

}  // namespace
}  // namespace zeb::test
