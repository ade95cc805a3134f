// Method bodies run end to end: the kernel's method context, a scripted user
// and the simulated device. Orders of builtins come from the recorder; what
// reached the device from its image.
#include <gtest/gtest.h>

#include "tests/method_bench.h"
#include <sstream>

#include "shell/data_model.h"
#include "tests/show.h"

using namespace zeb;
using zeb::test::Bench;
using zeb::test::show;

namespace {

using Lines = std::vector<std::string>;

// The expected dialog texts are compared as whole strings, so they must match what the method
// bodies show character for character. One changed letter fails each test that goes through ack or
// dialogsOf.
constexpr const char* kNote = "NOTE-Loop may be returned to automatic control";
constexpr const char* kWarn = "WARN-Loop should be removed from automatic control";
constexpr const char* kConnect = "Connect reference meter";
constexpr const char* kEnter = "Enter meter value";

// Builds the line the recorder keeps for one Acknowledge call, in the same quoting the recorder
// uses. The second argument is fixed at I4:0, so a call that passes any other value there does not
// match.
std::string ack(const char* method, const char* text) {
    return std::string(method) + ".Acknowledge(\"" + text + "\", I4:0)";
}

// ---- the frame ------------------------------------------------------------------

TEST(MethodFrame, TransferIsAssignSendAndAbortCheck) {
    // A bench with no arguments is enough here, because only the calls are checked and no stored
    // value. The full list is compared, so an added builtin or a swapped order fails as surely as
    // a missing one.
    Bench b;
    ASSERT_EQ(b.run("send_CURROUTPASSIGN").hr, S_OK);
    const Lines context = b.f.lines(".MethodContext(");
    // This has to be an ASSERT, since the next check indexes the first line and would read past an
    // empty vector.
    ASSERT_EQ(context.size(), 1u);
    EXPECT_NE(context[0].find(".MethodContext(Method(send_CURROUTPASSIGN), \"send_CURROUTPASSIGN\")"), std::string::npos);
    EXPECT_EQ(b.calls(), (Lines{"send_CURROUTPASSIGN.AssignInteger(\"varIdx11\", 2916)",
                                "send_CURROUTPASSIGN.SendTransaction(175, 1)", "send_CURROUTPASSIGN.QueryAbort(false)"}));
}

TEST(MethodFrame, GiveUpdateNoticeOnlyObtainsItsContext) {
    Bench b;
    ASSERT_EQ(b.run("give_update_notice").hr, S_OK);
    EXPECT_EQ(b.f.lines(".MethodContext(").size(), 1u);
    EXPECT_EQ(b.calls(), Lines{});
    EXPECT_EQ(b.sends(), Lines{});
}

TEST(MethodFrame, DialogBindsLocalsByNameInOrderBeforeShowing) {
    // The first list sets values on the host side, in the kernel, and the second sets what the
    // simulated device holds. Here the selection is known to the host, while the trim value starts
    // on the device.
    Bench b({{"CURROUTPADJSEL", Var::i2(0)}}, {{"CURROUTPADJVAL", Var::r4(4.0f)}});
    ASSERT_EQ(b.run("TrimmCurrOutp1").hr, S_OK);
    Lines keyed;
    // rfind with position 0 is a prefix test, so only additions to a KeyedCollection count and
    // additions to other lists are dropped. The substring then starts 5 characters after the
    // match, just past ".Add(", and leaves the arguments.
    for (const auto& l : b.f.lines(".Add(")) if (l.rfind("KeyedCollection#", 0) == 0) keyed.push_back(l.substr(l.find(".Add(") + 5));
    ASSERT_EQ(keyed.size(), 5u);
    // Each name carries its closing quote and bracket, so it matches only as the last argument of
    // Add. The index in this array is also the expected position, which is how the order of
    // binding is checked.
    const char* names[] = {"\"status\")", "\"disp_string1\")", "\"disp_string2\")", "\"slen1\")", "\"slen2\")"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NE(keyed[i].find(names[i]), std::string::npos) << keyed[i];
    EXPECT_NE(keyed[3].find("I4:60"), std::string::npos);
    // Three calls in total with exactly one Acknowledge among them leaves two for LocalText and
    // BindLocals together, so the text is not prepared or bound a second time.
    EXPECT_EQ(b.calls({"LocalText", "BindLocals", "Acknowledge"}).size(), 3u);
    EXPECT_EQ(b.calls({"Acknowledge"}), Lines{ack("TrimmCurrOutp1", kNote)});
}

// ---- aborts ------------------------------------------------------------------------

struct TrimCase {
    // Label for SCOPED_TRACE; it tells which row failed, since the rows share the same checks.
    const char* what;
    int select;
    // Number of the step at which the user aborts, counted from 1 over device transfers and
    // dialogs together; 0 means no abort. For the trim, 1 is the read, 2 WARN, 3 CONNECT, 4 the
    // prompt and 5 the write.
    int abortAt;
    // Only transfers that reached the device, as "command:index". A step aborted at a transfer
    // leaves no entry, so an abort at step 1 gives an empty list.
    Lines sends;
    Lines dialogs;  // Acknowledge and PromptValue calls, as "method:text"
    // True when the new trim value must be on the device at the end; otherwise the device must
    // still hold the value it started with.
    bool wrote;
};

// Shortens each dialog call to the method before the first dot and the first quoted argument. A
// call return_to_normal.Acknowledge("NOTE...", I4:0) becomes return_to_normal:NOTE..., which shows
// whether the body or its abort method opened the dialog. The text ends at the next quote
// character, so it must not contain an escaped quote.
Lines dialogsOf(Bench& b) {
    Lines out;
    for (const auto& c : b.calls({"Acknowledge", "PromptValue"})) {
        auto q = c.find('"');
        out.push_back(c.substr(0, c.find('.')) + ":" + c.substr(q + 1, c.find('"', q + 1) - q - 1));
    }
    return out;
}

TEST(MethodAbort, TrimmCurrOutp1BeforeAndAfterReturnToNormalJoinsTheList) {
    // The rows move the abort one step further each time. Up to WARN nothing is registered and the
    // body just ends; from CONNECT on, return_to_normal is on the abort list and its note closes
    // the dialogs. A dialog that is aborted still counts as shown.
    const TrimCase cases[] = {
        {"select 0: note only", 0, 0, {"174:2927"}, {std::string("TrimmCurrOutp1:") + kNote}, false},
        {"select 1: trim 4 mA", 1, 0, {"174:2927", "175:2927"},
         {std::string("TrimmCurrOutp1:") + kWarn, std::string("TrimmCurrOutp1:") + kConnect,
          std::string("TrimmCurrOutp1:") + kEnter},
         true},
        {"abort at the read: nothing to undo", 1, 1, {}, {}, false},
        {"abort at WARN: the list is still empty", 1, 2, {"174:2927"}, {std::string("TrimmCurrOutp1:") + kWarn}, false},
        {"abort at CONNECT: return_to_normal shows the note", 1, 3, {"174:2927"},
         {std::string("TrimmCurrOutp1:") + kWarn, std::string("TrimmCurrOutp1:") + kConnect,
          std::string("return_to_normal:") + kNote},
         false},
        {"abort at the prompt", 2, 4, {"174:2927"},
         {std::string("TrimmCurrOutp1:") + kWarn, std::string("TrimmCurrOutp1:") + kConnect,
          std::string("TrimmCurrOutp1:") + kEnter, std::string("return_to_normal:") + kNote},
         false},
        {"abort at the write", 2, 5, {"174:2927"},
         {std::string("TrimmCurrOutp1:") + kWarn, std::string("TrimmCurrOutp1:") + kConnect,
          std::string("TrimmCurrOutp1:") + kEnter, std::string("return_to_normal:") + kNote},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b({{"CURROUTPADJSEL", Var::i2(static_cast<std::int16_t>(c.select))}},
                {{"CURROUTPADJVAL", Var::r4(1.5f)}});
        // The scripted answer differs from the 1.5 on the device and from the offered 4.0 and
        // 20.0, so the final value tells which of them was written.
        ref::RunResult r = b.run("TrimmCurrOutp1", {"4.02"}, c.abortAt);
        ASSERT_EQ(r.hr, S_OK) << r.error.description;
        // An abort is a normal outcome and not an error: the run still returns S_OK, and only the
        // aborted flag tells the two apart.
        EXPECT_EQ(r.aborted, c.abortAt != 0);
        EXPECT_EQ(b.sends(), c.sends);
        EXPECT_EQ(dialogsOf(b), c.dialogs);
        // The type prefix counts too: a typed answer arrives as R8, while the starting value is
        // R4. With the abort at step 5 the answer 4.02 has been entered but not sent, so the
        // device keeps R4:1.500000.
        EXPECT_EQ(show(b.onDevice("CURROUTPADJVAL")), c.wrote ? "R8:4.020000" : "R4:1.500000");
        // The abort method runs with InAbort set: its own check finds the
        // abort and goes on to its end.
        if (c.abortAt >= 3) {
            // The first check takes the last QueryAbort, the second the last call of any kind.
            // Together they show that the abort method called no builtin after its own abort check
            // and that the aborted body did not resume.
            EXPECT_EQ(b.calls({"QueryAbort"}).back(), "return_to_normal.QueryAbort(true)");
            EXPECT_EQ(b.calls().back(), "return_to_normal.QueryAbort(true)");
        }
    }
    // The offered value comes before the prompt: 4 for the 4 mA point, 20 for the 20 mA point.
    for (auto [select, offered] : {std::pair{1, "4.0"}, std::pair{2, "20.0"}}) {
        Bench b({{"CURROUTPADJSEL", Var::i2(static_cast<std::int16_t>(select))}});
        ASSERT_EQ(b.run("TrimmCurrOutp1").hr, S_OK);
        // Exactly one AssignFloat is expected, so the value for the other trim point must not be
        // assigned on the way.
        EXPECT_EQ(b.calls({"AssignFloat"}), Lines{std::string("TrimmCurrOutp1.AssignFloat(\"CURROUTPADJVAL\", ") + offered + ")"});
        EXPECT_EQ(b.calls({"AddAbortMethod"}), Lines{"TrimmCurrOutp1.AddAbortMethod(\"return_to_normal\")"});
        // Without a scripted answer the value stays the one AssignFloat stored, hence R4 here
        // where a typed answer gives R8.
        EXPECT_EQ(show(b.onDevice("CURROUTPADJVAL")), select == 1 ? "R4:4.000000" : "R4:20.000000")
            << "no answer keeps the offered value, which is written";
    }
}

TEST(MethodAbort, AbortMethodsNeverStopEarlyNorStartAbortMethods) {
    // Run as an abort method, the trim goes on through an abort to its write
    // and never runs return_to_normal.
    Bench b({{"CURROUTPADJSEL", Var::i2(1)}});
    // The abort falls on step 3, the CONNECT dialog, and the final true runs the body as if it
    // were itself an abort method.
    ref::RunResult r = b.run("TrimmCurrOutp1", {"3.9"}, 3, true);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_TRUE(r.aborted);
    // Had the abort stopped the body, only the read would be listed. The write to 2927 comes two
    // steps after the aborted dialog.
    EXPECT_EQ(b.sends(), (Lines{"174:2927", "175:2927"}));
    EXPECT_EQ(b.calls({"Acknowledge", "PromptValue"}).size(), 3u);
    EXPECT_TRUE(b.transcriptHas("Acknowledge(\"Connect reference meter\") -> aborted by the user"));
    // Every recorded builtin must carry the trim's own prefix; a call from return_to_normal would
    // show up here even if it opened no dialog.
    for (const auto& c : b.calls()) EXPECT_EQ(c.rfind("TrimmCurrOutp1.", 0), 0u) << c;
    EXPECT_EQ(b.calls({"QueryAbort"}).back(), "TrimmCurrOutp1.QueryAbort(true)");
    EXPECT_EQ(b.calls({"get_AbortMethods"}), Lines{});

    // SetOpMode as an abort method: every read and write after the abort.
    Bench s({{"CURROUTPASSIGN", Var::i2(5)}});
    ASSERT_EQ(s.run("SetOpMode", {}, 2, true).hr, S_OK);
    // Seven reads and ten writes make 17 steps. Step 2 is the second read, which never reaches the
    // device, so 16 transfers remain.
    EXPECT_EQ(s.sends().size(), 7u + 10u - 1u) << "all but the aborted step";
    EXPECT_EQ(s.calls({"get_AbortMethods"}), Lines{});
}

TEST(MethodAbort, AbortWithAnEmptyListEndsTheBodyAtOnce) {
    Bench b({{"SYSUNITMASS", Var::i2(4)}});
    // Step 1 is the method's only transfer, so the abort hits the write after the value has been
    // assigned but before anything is sent.
    ASSERT_EQ(b.run("SetTotalizerMassUnit", {}, 1).hr, S_OK);
    // The expected list ends at get_AbortMethods: QueryAbort reports true, the abort list is read,
    // and as it is empty the body stops. The four mask calls here are the opening ones.
    EXPECT_EQ(b.calls(), (Lines{"SetTotalizerMassUnit.SetCodeAction(0)", "SetTotalizerMassUnit.SetStatusMask(255, 0)",
                                "SetTotalizerMassUnit.SetSecondCodeAction(0)",
                                "SetTotalizerMassUnit.SetSecondStatusMask(255, 0)",
                                "SetTotalizerMassUnit.IntegerValue(\"SYSUNITMASS\")",
                                "SetTotalizerMassUnit.PutInteger(\"TOTUNITMASS\", 4)",
                                "SetTotalizerMassUnit.AssignInteger(\"varIdx11\", 1893)",
                                "SetTotalizerMassUnit.SendTransaction(175, 1)", "SetTotalizerMassUnit.QueryAbort(true)",
                                "SetTotalizerMassUnit.get_AbortMethods"}))
        << "the closing mask calls are skipped";
    EXPECT_EQ(b.sends(), Lines{});
    // PutInteger had set the variable to 4, copied from SYSUNITMASS. Reading 1 again shows that
    // the kernel returned to the earlier value at the end of the run.
    EXPECT_EQ(show(b.value("TOTUNITMASS")), "I2:1") << "an assignment never sent nor saved is undone";
}

// ---- parameter transfers and units ----------------------------------------------------

TEST(MethodTransfers, EachMovesItsParameterThroughVarIdx11) {
    // One transfer method each: sent is the command, a colon and the index placed in varIdx11.
    // Command 175 writes to the device and 174 reads from it, which must agree with the write
    // flag.
    struct Case {
        const char* method;
        const char* sent;
        const char* variable;
        bool write;
    };
    const Case cases[] = {
        {"send_HMIACCESSCODE", "175:1646", "HMIACCESSCODE", true},
        {"rd_HMIACCESSCODE", "174:1646", "HMIACCESSCODE", false},
        {"rd_HMISTATELOCKING", "174:1648", "HMISTATELOCKING", false},
        {"send_CURROUTPADJSEL", "175:2926", "CURROUTPADJSEL", true},
        {"send_SYSUNITMASS", "175:869", "SYSUNITMASS", true},
        {"send_SYSUNITVOL", "175:871", "SYSUNITVOL", true},
        {"send_CURROUTPASSIGN", "175:2916", "CURROUTPASSIGN", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // The two sides start with different values, 2 in the kernel and 1 on the device, so the
        // direction of the transfer is visible. With equal values the test would pass even if
        // nothing moved.
        Bench b({{c.variable, Var::i2(2)}}, {{c.variable, Var::i2(1)}});
        ASSERT_EQ(b.run(c.method).hr, S_OK);
        EXPECT_EQ(b.sends(), Lines{c.sent});
        const char* expected = c.write ? "I2:2" : "I2:1";
        // After the transfer both sides must agree: on 2 when the kernel wrote, on 1 when it read.
        EXPECT_EQ(show(b.onDevice(c.variable)), expected);
        EXPECT_EQ(show(b.value(c.variable)), expected);
        // substr(4) cuts the command and the colon, so "175:1646" leaves "1646" and the expected
        // value is I2:1646.
        EXPECT_EQ(show(b.value("varIdx11")), "I2:" + std::string(c.sent).substr(4)) << "the device echoes the index";
    }
}

TEST(MethodTransfers, TotalizerUnitsFollowTheSystemUnits) {
    for (auto [method, system, totalizer, number] :
         {std::tuple{"SetTotalizerMassUnit", "SYSUNITMASS", "TOTUNITMASS", "175:1893"},
          std::tuple{"SetTotalizerVolUnit", "SYSUNITVOL", "TOTUNITVOL", "175:1894"}}) {
        SCOPED_TRACE(method);
        Bench b({{system, Var::i2(4)}});
        ASSERT_EQ(b.run(method).hr, S_OK);
        EXPECT_EQ(b.sends(), Lines{number});
        EXPECT_EQ(show(b.value(totalizer)), "I2:4");
        EXPECT_EQ(show(b.onDevice(totalizer)), "I2:4");
        // Four calls open the body and the same four close it, which makes 8. An aborted run makes
        // only the opening four.
        EXPECT_EQ(b.calls({"SetCodeAction", "SetStatusMask", "SetSecondCodeAction", "SetSecondStatusMask"}).size(), 8u);
    }
}

TEST(MethodTransfers, SetFloatValToZeroClearsTheActionsVariable) {
    Bench b({{"HMIACCESSCODE", Var::r8(4711)}});
    // The last argument names the variable whose read or write action the method runs in.
    // SetFloatValue has no variable argument of its own and needs this to know its target.
    ASSERT_EQ(b.run("SetFloatValToZero", {}, 0, false, "HMIACCESSCODE").hr, S_OK);
    EXPECT_EQ(show(b.value("HMIACCESSCODE")), "R8:0.000000");
    // The argument is masked although the new value is only zero, because the target is an access
    // code.
    EXPECT_EQ(b.calls(), Lines{"SetFloatValToZero.SetFloatValue(****)"});

    // The same method with no action variable must fail with a description and not pick a target
    // by itself.
    ref::RunResult r = b.run("SetFloatValToZero");
    EXPECT_NE(r.hr, S_OK) << "outside a read or write action there is no variable to set";
    EXPECT_NE(r.error.description.find("no variable's read or write action"), std::string::npos);
}

TEST(MethodTransfers, AccessCodesNeverAppearInClear) {
    // Two different codes are used, so a hit in the transcript tells which variable leaked.
    Bench b({{"HMIACCESSCODE", Var::r8(4711)}, {"HMIPRIVATECODE", Var::r8(8152)}}, {{"HMIACCESSCODE", Var::r8(4711)}});
    // The write puts the code on the device and the read brings it back, so both directions pass
    // through the transcript. The private code is covered by the call that overwrites it.
    ASSERT_EQ(b.run("send_HMIACCESSCODE").hr, S_OK);
    ASSERT_EQ(b.run("rd_HMIACCESSCODE").hr, S_OK);
    ASSERT_EQ(b.run("SetFloatValToZero", {}, 0, false, "HMIPRIVATECODE").hr, S_OK);
    for (const auto& l : b.transcript.lines()) {
        EXPECT_EQ(l.find("4711"), std::string::npos) << l;
        EXPECT_EQ(l.find("8152"), std::string::npos) << l;
    }
    // Record lines, without the serial numbers of unnamed objects; the
    // component reads the code for its validity rules, too.
    b.f.kernel.recorder().clear();
    b.f.kernel.computeVarValidity("HMIACCESSCODE", b.f.kernel.freshObject(kKindVariable, "HMIACCESSCODE"));
    b.f.kernel.computeAttrs(kKindVariable, "HMIACCESSCODE");
    ASSERT_EQ(b.run("send_HMIACCESSCODE").hr, S_OK);
    for (const auto& l : b.f.lines()) {
        // A serial such as #14711 contains the digits of the code by chance and would fail the
        // search without being a leak.
        const std::string plain = std::regex_replace(l, std::regex("#[0-9]+"), "#");
        EXPECT_EQ(plain.find("4711"), std::string::npos) << l;
    }
    // The searches above would also pass on an empty transcript. This line shows that the variable
    // was logged, with its value masked.
    EXPECT_TRUE(b.transcriptHas("HMIACCESSCODE=****"));
}

// ---- host-only flags ------------------------------------------------------------------

TEST(MethodFlags, SymmetryAndAssignmentRules) {
    struct Case {
        const char* method;
        // Kernel values applied before the run; variables a row leaves out keep what the bench
        // starts with.
        std::vector<std::pair<const char*, Var>> values;
        const char* flag;
        int expected;
    };
    // With assignment 7, the limits 5 and -1 give is_RelSymmetry 0, while 5 and 0 give 1, so zero
    // does not count as an opposite sign. With assignment 18 the same 5 and -1 give 1. When the
    // block table entry is 0, is_RelSymmetry becomes 1 but is_FreqSymmetry becomes 0.
    const Case cases[] = {
        {"IsRelSymmetry", {{"HWBLOCKTABLEENTRY3", Var::i2(0)}}, "is_RelSymmetry", 1},
        {"IsRelSymmetry",
         {{"HWBLOCKTABLEENTRY3", Var::i2(72)}, {"STATERELOUTPASSIGN", Var::i2(7)}, {"STATERELOUTPVALON", Var::r8(5)},
          {"STATERELOUTPVALOFF", Var::r8(-1)}},
         "is_RelSymmetry", 0},
        {"IsRelSymmetry",
         {{"HWBLOCKTABLEENTRY3", Var::i2(72)}, {"STATERELOUTPASSIGN", Var::i2(7)}, {"STATERELOUTPVALON", Var::r8(5)},
          {"STATERELOUTPVALOFF", Var::r8(0)}},
         "is_RelSymmetry", 1},
        {"IsRelSymmetry",
         {{"HWBLOCKTABLEENTRY3", Var::i2(72)}, {"STATERELOUTPASSIGN", Var::i2(18)}, {"STATERELOUTPVALON", Var::r8(5)},
          {"STATERELOUTPVALOFF", Var::r8(-1)}},
         "is_RelSymmetry", 1},
        {"IsFreqSymmetry",
         {{"HWBLOCKTABLEENTRY2", Var::i2(68)}, {"PULSEFREQOUTPOPERATIONMODE", Var::i2(1)}, {"FREQOUTPASSIGN", Var::i2(2)},
          {"FREQOUTPSTARTVAL", Var::r8(1)}, {"FREQOUTPENDVAL", Var::r8(2)}},
         "is_FreqSymmetry", 0},
        {"IsFreqSymmetry",
         {{"HWBLOCKTABLEENTRY2", Var::i2(68)}, {"PULSEFREQOUTPOPERATIONMODE", Var::i2(1)}, {"FREQOUTPASSIGN", Var::i2(9)},
          {"FREQOUTPSTARTVAL", Var::r8(-1e-50)}, {"FREQOUTPENDVAL", Var::r8(30)}},
         "is_FreqSymmetry", 1},  // -1e-50 narrows to -0 in single precision
        {"IsFreqSymmetry",
         {{"HWBLOCKTABLEENTRY2", Var::i2(68)}, {"PULSEFREQOUTPOPERATIONMODE", Var::i2(1)}, {"FREQOUTPASSIGN", Var::i2(7)},
          {"FREQOUTPSTARTVAL", Var::r8(-1e-3)}, {"FREQOUTPENDVAL", Var::r8(30)}},
         "is_FreqSymmetry", 0},
        {"IsFreqSymmetry", {{"HWBLOCKTABLEENTRY2", Var::i2(0)}}, "is_FreqSymmetry", 0},
        {"IsCurrSymmetry",
         {{"CURROUTPASSIGN", Var::i2(2)}, {"CURROUTPASSIGNEDVAL04MA", Var::r8(1)},
          {"CURROUTPASSIGNEDVAL20MA", Var::r8(2)}},
         "is_CurrSymmetry", 0},
        {"IsCurrSymmetry",
         {{"CURROUTPASSIGN", Var::i2(7)}, {"CURROUTPASSIGNEDVAL04MA", Var::r8(-2)},
          {"CURROUTPASSIGNEDVAL20MA", Var::r8(-1)}},
         "is_CurrSymmetry", 1},
        {"IsPulseFreqAssign",
         {{"HWBLOCKTABLEENTRY2", Var::i2(68)}, {"PULSEFREQOUTPOPERATIONMODE", Var::i2(0)}, {"PULSEOUTPASSIGN", Var::i2(5)}},
         "is_PulseAssign", 1},
        {"IsPulseFreqAssign",
         {{"HWBLOCKTABLEENTRY2", Var::i2(68)}, {"PULSEFREQOUTPOPERATIONMODE", Var::i2(0)}, {"PULSEOUTPASSIGN", Var::i2(5)}},
         "is_FreqAssign", 0},
        {"IsPulseFreqAssign",
         {{"HWBLOCKTABLEENTRY2", Var::i2(68)}, {"PULSEFREQOUTPOPERATIONMODE", Var::i2(1)}, {"FREQOUTPASSIGN", Var::i2(2)}},
         "is_FreqAssign", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.flag);
        Bench b;
        // The flag starts at 7, which no row expects, so a 0 or 1 afterwards must have been set by
        // the method. It would read 7 if the method left it alone.
        b.f.set(c.flag, Var::i2(7));
        for (auto& [name, v] : c.values) b.f.set(name, v);
        ASSERT_EQ(b.run(c.method).hr, S_OK);
        EXPECT_EQ(show(b.value(c.flag)), "I2:" + std::to_string(c.expected)) << "kept by SaveValues";
        EXPECT_EQ(b.sends(), Lines{});
        EXPECT_EQ(b.calls({"QueryAbort"}), Lines{});
        // These methods send nothing, so SaveValues is the only thing that keeps the flag; an
        // assignment neither sent nor saved is undone at the end of the run.
        EXPECT_EQ(b.calls({"SaveValues"}).size(), 1u);
    }
    // No further read once the status output is missing.
    Bench b({{"HWBLOCKTABLEENTRY3", Var::i2(0)}});
    ASSERT_EQ(b.run("IsRelSymmetry").hr, S_OK);
    EXPECT_EQ(b.calls({"IntegerValue", "FloatValue"}), Lines{"IsRelSymmetry.IntegerValue(\"HWBLOCKTABLEENTRY3\")"});
}

}  // namespace

namespace {

// ---- service procedures ---------------------------------------------------------------

const Lines kOpModeReads = {"174:1667", "174:869", "174:871", "174:8295", "174:4964", "174:8292", "174:9838"};

TEST(MethodService, SetOpModeReadsChangesAndWritesInOrder) {
    // Volume flow, no pulse/frequency output, a status output on a mass
    // flow limit: the limit follows, the outputs block is left alone.
    Bench b({{"CURROUTPASSIGN", Var::i2(5)}, {"HWBLOCKTABLEENTRY2", Var::i2(0)}, {"HWBLOCKTABLEENTRY3", Var::i2(72)}},
            {{"HMIASSIGNLINE2", Var::i2(11)}, {"STATERELOUTPASSIGN", Var::i2(7)}, {"SYSUNITVOL", Var::i2(3)},
             {"PROCPARAASSIGNLOWFLOW", Var::i2(1)}, {"SUPERVISIONSIMMEASVAR", Var::i2(1)}, {"PROCPARAEPD", Var::i2(1)}});
    ASSERT_EQ(b.run("SetOpMode").hr, S_OK);
    // The seven reads come first in every full run, whatever is fitted; the expected writes are
    // appended to a copy. The writes for the pulse and frequency assignments are missing because
    // HWBLOCKTABLEENTRY2 is 0.
    Lines expected = kOpModeReads;
    for (const char* w : {"175:1666", "175:1667", "175:1892", "175:1893", "175:1894", "175:4964", "175:8292", "175:9838"})
        expected.push_back(w);
    EXPECT_EQ(b.sends(), expected);
    // The last two entries did not change and are listed to show that the skipped block kept its
    // values. The others moved to the volume side, for example STATERELOUTPASSIGN from 7 to 8 and
    // PROCPARAASSIGNLOWFLOW from 1 to 2.
    const std::pair<const char*, const char*> left[] = {
        {"HMIASSIGNLINE", "I2:3"},         {"HMIASSIGNLINE2", "I2:12"},         {"TOTASSIGN", "I2:2"},
        {"TOTUNITVOL", "I2:3"},            {"STATERELOUTPASSIGN", "I2:8"},      {"PROCPARAASSIGNLOWFLOW", "I2:2"},
        {"SUPERVISIONSIMMEASVAR", "I2:2"}, {"FREQOUTPASSIGN", "I2:2"},          {"PULSEOUTPASSIGN", "I2:2"},
    };
    for (auto [name, v] : left) {
        EXPECT_EQ(show(b.value(name)), v) << name;
        // Comparing both sides catches a value that was assigned in the kernel but never sent, or
        // sent but not kept.
        EXPECT_EQ(show(b.onDevice(name)), v) << name << " on the device";
    }
    EXPECT_EQ(b.calls({"SetCodeAction", "SetStatusMask", "SetSecondCodeAction", "SetSecondStatusMask"}).front(),
              "SetOpMode.SetCodeAction(0)");
}

TEST(MethodService, SetOpModeMassFlowAndTestpoints) {
    // The mirror of the volume test: the device starts with the volume values 12, 8, 2 and 2, and
    // each must move to its mass counterpart 11, 7, 1 and 1. Starting from the mass values would
    // prove nothing.
    Bench mass({{"CURROUTPASSIGN", Var::i2(2)}},
               {{"HMIASSIGNLINE2", Var::i2(12)}, {"STATERELOUTPASSIGN", Var::i2(8)}, {"SYSUNITMASS", Var::i2(4)},
                {"PROCPARAASSIGNLOWFLOW", Var::i2(2)}, {"SUPERVISIONSIMMEASVAR", Var::i2(2)}});
    ASSERT_EQ(mass.run("SetOpMode").hr, S_OK);
    EXPECT_EQ(mass.sends().size(), 17u) << "both output blocks fitted: ten writes";
    // Only the first element names its type. The list's type is deduced from it and the braced
    // pairs after it follow, so the first one must stay spelled out.
    for (auto [name, v] : {std::pair{"HMIASSIGNLINE", "I2:1"}, {"HMIASSIGNLINE2", "I2:11"}, {"TOTASSIGN", "I2:1"},
                           {"TOTUNITMASS", "I2:4"}, {"FREQOUTPASSIGN", "I2:2"}, {"PULSEOUTPASSIGN", "I2:2"},
                           {"STATERELOUTPASSIGN", "I2:7"}, {"PROCPARAASSIGNLOWFLOW", "I2:1"},
                           {"SUPERVISIONSIMMEASVAR", "I2:1"}})
        EXPECT_EQ(show(mass.onDevice(name)), v) << name;

    // Testpoints: the values go back as they stand.
    Bench test({{"CURROUTPASSIGN", Var::i2(11)}, {"HWBLOCKTABLEENTRY2", Var::i2(0)}, {"HWBLOCKTABLEENTRY3", Var::i2(0)}},
               {{"HMIASSIGNLINE", Var::i2(2)}, {"HMIASSIGNLINE2", Var::i2(4)}});
    ASSERT_EQ(test.run("SetOpMode").hr, S_OK);
    Lines expected = kOpModeReads;
    // Seven writes, one fewer than in the volume test: HWBLOCKTABLEENTRY3 is 0 here, so 4964 is
    // read but not written back.
    for (const char* w : {"175:1666", "175:1667", "175:1892", "175:1893", "175:1894", "175:8292", "175:9838"})
        expected.push_back(w);
    EXPECT_EQ(test.sends(), expected);
    EXPECT_EQ(show(test.onDevice("HMIASSIGNLINE2")), "I2:4");
    // The writes go out although no variable was changed with PutInteger, so they carry exactly
    // what the reads brought in.
    EXPECT_EQ(test.calls({"PutInteger"}), Lines{});
}

TEST(MethodService, SetOpModeAbortedDuringTheWritesKeepsWhatWasWritten) {
    Bench b({{"CURROUTPASSIGN", Var::i2(5)}}, {{"HMIASSIGNLINE2", Var::i2(11)}, {"HMIASSIGNLINE", Var::i2(1)}});
    // Steps 1-7 read, 8 writes HMIASSIGNLINE, 9 (HMIASSIGNLINE2) is aborted.
    ref::RunResult r = b.run("SetOpMode", {}, 9);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_TRUE(r.aborted);
    // Seven reads and the one write that completed; the aborted ninth step is not counted.
    EXPECT_EQ(b.sends().size(), 8u);
    EXPECT_EQ(show(b.onDevice("HMIASSIGNLINE")), "I2:3");
    EXPECT_EQ(show(b.onDevice("HMIASSIGNLINE2")), "I2:11");
    EXPECT_EQ(show(b.value("HMIASSIGNLINE")), "I2:3") << "confirmed by the device";
    EXPECT_EQ(show(b.value("HMIASSIGNLINE2")), "I2:11") << "never written, so the kernel keeps the device's value";
    // Nothing follows the look at the abort list, so neither the remaining writes nor any closing
    // calls take place.
    EXPECT_EQ(b.calls().back(), "SetOpMode.get_AbortMethods");
}

TEST(MethodService, ResetConfigurationChangedFlag) {
    // Through SendCommand: the device clears bit 6.
    Bench plain({}, {{"device_status", Var::ui1(0x41)}});
    // 0x41 has bits 6 and 0 set. Clearing bit 6 takes 64 from 65 and leaves 1, which both the
    // device and the kernel must show; bit 0 proves that the rest of the status is untouched.
    ASSERT_EQ(plain.run("reset_config_change_flag").hr, S_OK);
    EXPECT_EQ(plain.sends(), Lines{"38"});
    EXPECT_EQ(show(plain.onDevice("device_status")), "UI1:1");
    EXPECT_EQ(show(plain.value("device_status")), "UI1:1");
    EXPECT_EQ(plain.calls(), (Lines{"reset_config_change_flag.SendCommand(38)", "reset_config_change_flag.QueryAbort(false)"}));

    // Through Send: a non-zero response code is shown with the command's
    // own description of it.
    struct Case {
        // Goes into write_protect on the device. With 1 the device refuses command 38 with
        // response code 7, and with 0 it accepts.
        int protect;
        const char* lang;
        Lines shown;
    };
    const Case cases[] = {
        {0, "en", {}},
        {1, "en", {"__ZEB__ResetCCFMethod.DisplayResponseStatus(38, 7)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protect);
        Bench b({}, {{"write_protect", Var::i2(static_cast<std::int16_t>(c.protect))}, {"device_status", Var::ui1(0x40)}});
        ASSERT_EQ(b.run("__ZEB__ResetCCFMethod").hr, S_OK);
        EXPECT_EQ(b.calls({"DisplayResponseStatus"}), c.shown);
        // This method sets both code actions before both masks, unlike the unit methods, which
        // alternate them. The list has four entries, so there are no closing mask calls.
        EXPECT_EQ(b.calls({"SetCodeAction", "SetSecondCodeAction", "SetStatusMask", "SetSecondStatusMask"}),
                  (Lines{"__ZEB__ResetCCFMethod.SetCodeAction(0)", "__ZEB__ResetCCFMethod.SetSecondCodeAction(0)",
                         "__ZEB__ResetCCFMethod.SetStatusMask(255, 0)", "__ZEB__ResetCCFMethod.SetSecondStatusMask(255, 0)"}));
        // 0x40 is 64. A refused command must leave the bit set; an accepted one clears the only
        // bit there was.
        EXPECT_EQ(show(b.onDevice("device_status")), c.protect ? "UI1:64" : "UI1:0");
        EXPECT_EQ(show(b.value("response_code")), c.protect ? "UI1:7" : "UI1:0");
        if (c.protect) {
            EXPECT_TRUE(b.transcriptHas("DisplayResponseStatus(38, 7) \"In write protect mode\" -> acknowledged"));
            // After the response is shown the method still makes its abort check, and that check
            // is the last call.
            EXPECT_EQ(b.calls().back(), "__ZEB__ResetCCFMethod.QueryAbort(false)");
        }
    }
}

TEST(MethodService, HeaderStatusFollowsEveryStatusBitButBit6) {
    struct Case {
        int status, lastComm;
        const char* header;
        bool readsLastComm;
    };
    // Status 64 has only bit 6 set and counts as zero, so the communication status decides: 0
    // gives 0 and 3 gives 1. Status 65 still has bit 0 and 128 has bit 7, so the header is 1
    // without a second read.
    const Case cases[] = {
        {0, 0, "I2:0", true},   {64, 0, "I2:0", true}, {65, 0, "I2:1", false},
        {128, 0, "I2:1", false}, {64, 3, "I2:1", true}, {0, 1, "I2:1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + "/" + std::to_string(c.lastComm));
        // header_status starts at 9, a value no row expects, so the result cannot be a leftover.
        Bench b({{"device_status", Var::ui1(static_cast<std::uint8_t>(c.status))},
                 {"__ZEB__LASTCOMMUNICATIONSTATUS", Var::i2(static_cast<std::int16_t>(c.lastComm))},
                 {"header_status", Var::i2(9)}});
        ASSERT_EQ(b.run("header_status_update").hr, S_OK);
        EXPECT_EQ(show(b.value("header_status")), c.header) << "kept by SaveValues";
        EXPECT_EQ(show(b.value("header_state")), c.header);
        // The second read is expected only when the device status did not already settle the
        // answer; the exact list also fixes the order of the two.
        Lines statuses = {"header_status_update.StatusValue(\"device_status\")"};
        if (c.readsLastComm) statuses.push_back("header_status_update.StatusValue(\"__ZEB__LASTCOMMUNICATIONSTATUS\")");
        EXPECT_EQ(b.calls({"StatusValue"}), statuses);
        EXPECT_EQ(b.calls({"QueryAbort", "SetCodeAction"}), Lines{});
    }
}

TEST(MethodService, LanguageOfTheDialogs) {
    // The text for response code 7 exists in German and French. Italian is not among its variants,
    // so the English text appears.
    for (auto [lang, text] : {std::pair{"de", "Schreibschutz aktiv"}, {"fr", "En mode protection d'écriture"},
                              {"it", "In write protect mode"}}) {
        Bench b({}, {{"write_protect", Var::i2(1)}});
        // The options are filled by hand because this test needs to set the dialog language. The
        // user has no script and acknowledges each dialog.
        ref::ScriptedUser user;
        ref::RunOptions o;
        o.user = &user;
        o.link = b.link.get();
        o.transcript = &b.transcript;
        o.language = lang;
        ASSERT_EQ(ref::runMethod(b.f.kernel, "__ZEB__ResetCCFMethod", o).hr, S_OK);
        EXPECT_TRUE(b.transcriptHas(std::string("\"") + text + "\" -> acknowledged")) << lang;
    }
    // Text before the first marker is the default. This string has none and no German variant, so
    // the English one is taken; the unknown language two checks below gets the default instead.
    EXPECT_EQ(ref::localText("|en|Rst conf chgd flag", "de"), "Rst conf chgd flag");
    EXPECT_EQ(ref::localText("Device status|de|Gerätestatus", "de"), "Gerätestatus");
    EXPECT_EQ(ref::localText("Device status|de|Gerätestatus", "kt"), "Device status");
    EXPECT_EQ(ref::localText("|de|AMP.REG.GAIN X|fr|F|en|E", "en"), "E") << "found by marker, not by position";
    EXPECT_EQ(ref::localText("|de|D|fr|F", "it"), "D") << "no default and no English: the first variant";
}

}  // namespace

namespace {

TEST(Recorder, OffUnlessAskedAndTextsPassByteForByte) {
    ref::ReferenceKernel quiet;
    Ptr<IDDDataModel> model = shell::newDataModel();
    quiet.attach(model.get());
    quiet.registerAll();
    quiet.loadVariables();
    // Registering and loading make many calls on the kernel's objects, so an empty list here shows
    // that recording starts switched off.
    EXPECT_TRUE(quiet.recorder().lines().empty()) << "nobody asked for the calls";

    ref::ReferenceKernel k;
    k.recorder().enable(true);
    auto v = ref::make<ref::Variable>(k.context());
    // A hex escape in a literal takes in every hex digit that follows, so this works because 't'
    // is not one. A letter from a to f after it would become part of the escape.
    const std::string latin1 = "Ger\xE4testatus \"x\"\\\n";  // not UTF-8
    ASSERT_EQ(v->put_Label(str(latin1)), S_OK);
    ASSERT_EQ(v->put_Help(str("Gerätestatus")), S_OK);
    // Exactly two lines, one per call, which also makes the two index accesses below valid.
    ASSERT_EQ(k.recorder().lines().size(), 2u);
    // In the record the lone byte is written as an escape, as are the quotes, the backslash and
    // the newline, so one call stays on one line. Valid UTF-8, as in the second line, passes
    // unchanged.
    EXPECT_NE(k.recorder().lines()[0].find("put_Label(\"Ger\\xE4testatus \\\"x\\\"\\\\\\n\")"), std::string::npos)
        << k.recorder().lines()[0];
    EXPECT_NE(k.recorder().lines()[1].find("put_Help(\"Gerätestatus\")"), std::string::npos);
    EXPECT_EQ(v->toJson().value("label", ""), latin1) << "the kernel keeps the bytes as given";
}

}  // namespace

namespace {

TEST(MethodDialogs, TerminalUserAcknowledgesKeepsAnswersAndAborts) {
    // One line for each question: an empty line acknowledges, 4.5 answers the prompt, an empty
    // line keeps the offer, and "abort" stops the third dialog. Nothing is left for the last
    // acknowledge, which meets the end of input.
    std::istringstream in("\n4.5\n\nabort\n");
    std::ostringstream out;
    ref::TerminalUser user(in, out);
    // Starts as true so that the first prompt has to clear it; a prompt that never touched the
    // flag would fail.
    bool aborted = true;
    EXPECT_TRUE(user.acknowledge("WARN"));
    EXPECT_EQ(user.prompt("Enter", "4.0", aborted), std::optional<std::string>("4.5"));
    EXPECT_FALSE(aborted);
    EXPECT_EQ(user.prompt("Enter", "4.0", aborted), std::nullopt) << "Enter keeps the offered value";
    EXPECT_FALSE(aborted);
    EXPECT_FALSE(user.acknowledge("CONNECT")) << "'abort' aborts";
    EXPECT_FALSE(user.acknowledge("NOTE")) << "the end of input aborts";
    EXPECT_NE(out.str().find("[4.0]"), std::string::npos);
    EXPECT_FALSE(user.abortsAt(1));

    // A trim answered on the terminal, aborted at its CONNECT dialog.
    Bench b({{"CURROUTPADJSEL", Var::i2(1)}});
    // The three lines go to WARN, CONNECT and the note shown by return_to_normal. The last one is
    // needed because the end of input would itself count as an abort.
    std::istringstream answers("\nabort\n\n");
    ref::TerminalUser person(answers, out);
    ref::RunOptions o;
    o.user = &person;
    o.link = b.link.get();
    o.transcript = &b.transcript;
    ref::RunResult r = ref::runMethod(b.f.kernel, "TrimmCurrOutp1", o);
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(b.calls({"Acknowledge"}).back(), ack("return_to_normal", kNote));
    // Only the read before the dialogs reached the device; the abort at CONNECT comes before the
    // write.
    EXPECT_EQ(b.sends(), Lines{"174:2927"});
}

}  // namespace

namespace {

// An item array that is not one of the kernel's own objects: only its
// interface tells its name.
class ForeignArray final : public Object<ForeignArray, IDDItemArray> {
public:
    explicit ForeignArray(Ptr<IDDItemRef> ref) : ref_(std::move(ref)) {}
    // Everything but get_Ref refuses, so resolution can succeed only if the kernel works from the
    // name behind the reference and asks for nothing else.
    HRESULT ZEB_CALL putref_Ref(IDDItemRef*) noexcept override { return E_NOTIMPL; }
    HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept override {
        *out = ref_.get();
        // The caller receives a counted reference and releases it. Without this AddRef that
        // release would use up the one held by ref_.
        ref_->AddRef();
        return S_OK;
    }
    HRESULT ZEB_CALL get_Item(IDDItem**) noexcept override { return E_NOTIMPL; }
    HRESULT ZEB_CALL put_Help(Str) noexcept override { return E_NOTIMPL; }
    HRESULT ZEB_CALL putref_Elements(IDDArrayElementList*) noexcept override { return E_NOTIMPL; }
    HRESULT ZEB_CALL get_Elements(IDDArrayElementList**) noexcept override { return E_NOTIMPL; }

private:
    Ptr<IDDItemRef> ref_;
};

TEST(KernelResolution, ReadsWhatItIsHandedThroughItsInterfacesOnly) {
    test::Loaded f;
    auto ref = ref::make<ref::ItemRef>(f.kernel.context());
    ref->init("arrVarParams1SubIdx1", kKindArray);
    // The array shares its name with one the kernel knows, but the object handed over is foreign,
    // so a cast to the kernel's own class would not work on it.
    auto foreign = makeObject<ForeignArray>(Ptr<IDDItemRef>(ref.get()));
    f.kernel.recorder().clear();
    Ptr<IDDItem> found;
    // 2916 is the index that send_CURROUTPASSIGN places in varIdx11, so the element found must
    // refer to CURROUTPASSIGN.
    ASSERT_EQ(f.kernel.kernel()->ResolveElement(foreign.get(), Var::i2(2916).raw(), found.put()), S_OK);
    ASSERT_TRUE(found);
    Ptr<IDDItemRef> target;
    ASSERT_EQ(found->get_Ref(target.put()), S_OK);
    EXPECT_EQ(ref::keyOf(target.get()).name, "CURROUTPASSIGN");
    // The component's calls while the kernel computes the array are
    // recorded; the kernel's own reads of what it was handed are not.
    EXPECT_FALSE(f.lines(".put_Index(").empty());
    for (const char* read : {".get_Index", ".get_Count", "ArrayElementList#"})
        for (const auto& l : f.lines(read))
            if (l.find(".Add(") == std::string::npos && l.find(".putref_") == std::string::npos) ADD_FAILURE() << "recorded a read of the kernel's own: " << l;

    // Members the same way, on the kernel's own collection.
    Ptr<IUnknown> obj = f.kernel.freshObject(kKindCollection, "DTMData");
    Ptr<IDDItemCollection> dtm = obj.as<IDDItemCollection>();
    Ptr<IDDItem> member;
    ASSERT_EQ(f.kernel.kernel()->ResolveMember(dtm.get(), str("ADDRESSNr"), member.put()), S_OK);
    ASSERT_TRUE(member);
    ASSERT_EQ(member->get_Ref(target.put()), S_OK);
    EXPECT_EQ(ref::keyOf(target.get()).name, "polling_address");
    // A name that is not found is no error: the call returns S_OK with a null result. member still
    // held the earlier hit, so this also shows that the old pointer is replaced.
    ASSERT_EQ(f.kernel.kernel()->ResolveMember(dtm.get(), str("addressnr"), member.put()), S_OK);
    EXPECT_FALSE(member) << "member names compare exactly";
}

}  // namespace
