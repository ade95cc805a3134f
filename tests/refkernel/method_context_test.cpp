// The kernel's method context seen from the kernel's side: what the body
// hands it (its object, the locals it binds), what the transcript and the
// recorder show, the person at the terminal. The runs themselves, call by
// call, are the table of tests/ddhost/method_runs_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>
#include "tests/support/method_bench.h"

#include "shell/data_model.h"
#include "tests/support/show.h"
#include "tests/support/trace.h"

using namespace zeb;
using nlohmann::json;
using zeb::test::Bench;
using zeb::test::show;

namespace {

using Lines = std::vector<std::string>;

// The terminal test compares this whole string with what return_to_normal shows after an abort, so
// a change to that method's text has to be made here too.
constexpr const char* kNote = "NOTE-Loop may be returned to automatic control";

// ---- the frame ------------------------------------------------------------------

TEST(MethodFrame, ContextIsAskedWithTheMethodsObjectAndLocalsAreBoundByReference) {
    Bench b({{"CURROUTPADJSEL", Var::i2(0)}}, {{"CURROUTPADJVAL", Var::r4(4.0f)}});
    ASSERT_EQ(b.run("TrimmCurrOutp1").hr, S_OK);
    // The second body is header_status_update, which the kernel runs after
    // the reply that stored device_status.
    const Lines context = b.f.lines(".MethodContext(");
    // One run gives two lines here, one for each body, in the order they ran. The assert stops the
    // test before context[1] is read from a shorter list.
    ASSERT_EQ(context.size(), 2u);
    EXPECT_NE(context[0].find(".MethodContext(Method(TrimmCurrOutp1), \"TrimmCurrOutp1\")"), std::string::npos)
        << context[0];
    EXPECT_NE(context[1].find(".MethodContext(Method(header_status_update), \"header_status_update\")"),
              std::string::npos)
        << context[1];
    Lines keyed;
    // Other collections have an Add too, so only lines that begin with a keyed collection count.
    // Skipping the five characters of ".Add(" leaves the arguments and the closing parenthesis.
    for (const auto& l : b.f.lines(".Add("))
        if (l.rfind("KeyedCollection#", 0) == 0) keyed.push_back(l.substr(l.find(".Add(") + 5));
    ASSERT_EQ(keyed.size(), 5u);
    const char* names[] = {"\"status\")", "\"disp_string1\")", "\"disp_string2\")", "\"slen1\")", "\"slen2\")"};
    // The expected names carry that closing parenthesis, which makes each of them the last
    // argument of its Add. The index fixes the order as well, status first and slen2 last.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NE(keyed[i].find(names[i]), std::string::npos) << keyed[i];
    // Index 3 is slen1, so the binding shows a value, the four-byte integer 60, next to its key.
    EXPECT_NE(keyed[3].find("I4:60"), std::string::npos);
}

TEST(MethodTransfers, SetFloatValToZeroClearsTheActionsVariable) {
    // The variable starts away from zero, so the zero read afterwards must have been written by
    // the run.
    Bench b({{"HMIACCESSCODE", Var::r8(4711)}});
    ASSERT_EQ(b.run("SetFloatValToZero", {}, 0, false, "HMIACCESSCODE").hr, S_OK);
    EXPECT_EQ(show(b.value("HMIACCESSCODE")), "R8:0.000000") << "the value itself, which the run's output masks";
}

// IntegerValue of a variable holding a real: the whole part, its low 16 bits,
// for every real (huge, NaN, infinite too). SetTotalizerMassUnit reads
// SYSUNITMASS first.
TEST(MethodTransfers, IntegerValueOfARealIsTheLowSixteenBitsOfItsWholePart) {
    // Worked through: 4.9 and -1.5 lose their fraction towards zero; 70000 - 65536 = 4464;
    // 2147483653 is 2^31 + 5, too large for a signed 32-bit integer, and leaves 5. The largest
    // float is a multiple of 65536, so its low 16 bits are 0. NaN and infinity have no whole part
    // and read as 0.
    const struct {
        Var value;
        int read;
    } cases[] = {
        {Var::r8(4.9), 4},
        {Var::r8(-1.5), -1},
        {Var::r8(70000), 4464},
        {Var::r8(2147483653.0), 5},
        {Var::r8(-2147483653.0), -5},
        {Var::r4(std::numeric_limits<float>::max()), 0},
        {Var::r8(std::numeric_limits<double>::quiet_NaN()), 0},
        {Var::r8(-std::numeric_limits<double>::infinity()), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.value));
        Bench b({{"SYSUNITMASS", c.value}});
        const ref::RunResult r = b.run("SetTotalizerMassUnit");
        // Takes the first IntegerValue call of the run; a later one may be about another variable.
        // The assert on end() has to come before read is dereferenced.
        auto read = std::find_if(r.calls.begin(), r.calls.end(),
                                 [](const ref::MethodCall& call) { return call.builtin == "IntegerValue"; });
        ASSERT_NE(read, r.calls.end());
        ASSERT_EQ(read->args.size(), 1u);
        EXPECT_EQ(std::get<std::string>(read->args[0]), "SYSUNITMASS");
        // The result may be absent, and when present it may hold something other than a Var. Both
        // are checked before the next line unpacks it, since std::get throws on the wrong
        // alternative.
        ASSERT_TRUE(read->result && std::holds_alternative<Var>(*read->result));
        EXPECT_EQ(std::get<Var>(*read->result).number(), c.read);
    }
}

// Puts two codes through a send, a read and a method that clears its action variable, then
// searches for their digits in the transcript, in the returned list of calls and in the recorder's
// lines. Each of these is written separately, so a mask in one does not prove a mask in the
// others.
TEST(MethodTransfers, AccessCodesNeverAppearInClear) {
    Bench b({{"HMIACCESSCODE", Var::r8(4711)}, {"HMIPRIVATECODE", Var::r8(8152)}}, {{"HMIACCESSCODE", Var::r8(4711)}});
    ASSERT_EQ(b.run("send_HMIACCESSCODE").hr, S_OK);
    ASSERT_EQ(b.run("rd_HMIACCESSCODE").hr, S_OK);
    ref::RunResult r = b.run("SetFloatValToZero", {}, 0, false, "HMIPRIVATECODE");
    ASSERT_EQ(r.hr, S_OK);
    for (const auto& l : b.transcript.lines()) {
        EXPECT_EQ(l.find("4711"), std::string::npos) << l;
        EXPECT_EQ(l.find("8152"), std::string::npos) << l;
    }
    ASSERT_EQ(r.calls.size(), 2u);
    ASSERT_EQ(r.calls[1].args.size(), 1u);
    // The masked argument is a string where a plain number would be a Var, so code that reads the
    // calls has to expect either. The mask has three stars here and four in the transcript.
    EXPECT_EQ(std::get<std::string>(r.calls[1].args[0]), "***");
    // Record lines, without the serial numbers of unnamed objects; the
    // component reads the code for its validity rules, too.
    b.f.kernel.recorder().clear();
    // With the recorder just emptied, the lines searched below come from these two computations
    // and the send after them.
    b.f.kernel.computeVarValidity("HMIACCESSCODE", b.f.kernel.freshObject(kKindVariable, "HMIACCESSCODE"));
    b.f.kernel.computeAttrs(kKindVariable, "HMIACCESSCODE");
    ASSERT_EQ(b.run("send_HMIACCESSCODE").hr, S_OK);
    for (const auto& l : b.f.lines()) {
        // A serial number could contain 4711 by chance and fail the test for no reason. The
        // message still prints the raw line.
        const std::string plain = zeb::test::blankSerials(l);
        EXPECT_EQ(plain.find("4711"), std::string::npos) << l;
    }
    // The searches above would also pass if the code were not mentioned at all; this proves that
    // it was shown, as stars.
    EXPECT_TRUE(b.transcriptHas("HMIACCESSCODE=****"));
}

}  // namespace

namespace {

// ---- the texts the user sees ---------------------------------------------------------

TEST(MethodService, LanguageOfTheDialogs) {
    // Only the first entry spells out std::pair. It fixes the element type, and the braced entries
    // after it convert to it. Italian stands for a language the dialog has no text in, and gets
    // the English one.
    for (auto [lang, text] : {std::pair{"de", "Schreibschutz aktiv"},
                              {"fr", "En mode protection d'écriture"},
                              {"it", "In write protect mode"}}) {
        Bench b({}, {{"write_protect", Var::i2(1)}});
        ref::ScriptedUser user;
        // The options are filled by hand so that the language can be set. They hold plain pointers
        // to the user, the link and the transcript, which must therefore outlive the runMethod
        // call.
        ref::RunOptions o;
        o.user = &user;
        o.link = b.link.get();
        o.transcript = &b.transcript;
        o.language = lang;
        ASSERT_EQ(ref::runMethod(b.f.kernel, "__ZEB__ResetCCFMethod", o).hr, S_OK);
        EXPECT_TRUE(b.transcriptHas(std::string("\"") + text + "\" -> acknowledged")) << lang;
    }
    // The variant of the asked language wins. Failing that, the text before the first marker or
    // the English variant is used, and last of all the first variant. Here there is no German and
    // nothing before the marker, so English is taken.
    EXPECT_EQ(ref::localText("|en|Rst conf chgd flag", "de"), "Rst conf chgd flag");
    EXPECT_EQ(ref::localText("Device status|de|Gerätestatus", "de"), "Gerätestatus");
    EXPECT_EQ(ref::localText("Device status|de|Gerätestatus", "kt"), "Device status");
    EXPECT_EQ(ref::localText("|de|AMP.REG.GAIN X|fr|F|en|E", "en"), "E") << "found by marker, not by position";
    EXPECT_EQ(ref::localText("|de|D|fr|F", "it"), "D") << "no default and no English: the first variant";
}

}  // namespace

namespace {

TEST(Recorder, OffUnlessAskedAndTextsPassByteForByte) {
    // This kernel goes through attaching, registering and loading before it is looked at, so a
    // layer created in any of these steps would be noticed.
    ref::ReferenceKernel quiet;
    Ptr<IDDDataModel> model = shell::newDataModel();
    quiet.attach(model.get());
    quiet.registerAll();
    quiet.loadVariables();
    EXPECT_EQ(quiet.layer(), nullptr) << "nobody asked for the calls: nothing is wrapped";

    ref::ReferenceKernel k;
    // Recording has to be enabled before layer() is used. Without it layer() is null, as the first
    // kernel shows, and the wrap below would go through a null pointer.
    k.recorder().enable(true);
    auto real = ref::make<ref::Variable>(k.context());
    // A call on v is recorded and then reaches real. The test keeps real so that it can look
    // behind the wrapper at the end.
    Ptr<IDDVariable> v = k.layer()->wrap<IDDVariable>(real.get());
    // E4 opens a three-byte UTF-8 sequence, but a plain t follows. The t also ends the hex escape
    // in this source; a letter from a to f in its place would be read as part of the number.
    const std::string latin1 = "Ger\xE4testatus \"x\"\\\n";  // not UTF-8
    ASSERT_EQ(v->put_Label(str(latin1)), S_OK);
    ASSERT_EQ(v->put_Help(str("Gerätestatus")), S_OK);
    ASSERT_EQ(k.recorder().lines().size(), 2u);
    // The recorder writes the stray byte as the four characters \xE4 and escapes the quotes, the
    // backslash and the newline, so one call stays on one line. The valid UTF-8 in the next check
    // passes unescaped.
    EXPECT_NE(k.recorder().lines()[0].find("put_Label(\"Ger\\xE4testatus \\\"x\\\"\\\\\\n\")"), std::string::npos)
        << k.recorder().lines()[0];
    EXPECT_NE(k.recorder().lines()[1].find("put_Help(\"Gerätestatus\")"), std::string::npos);
    EXPECT_EQ(real->label().value_or(""), latin1) << "the kernel keeps the bytes as given";
}

}  // namespace

namespace {

TEST(MethodDialogs, TerminalUserAcknowledgesKeepsAnswersAndAborts) {
    // Line by line: the empty line acknowledges WARN, 4.5 answers the first prompt, the next empty
    // line keeps the offered value, and abort answers CONNECT. Nothing is left for NOTE.
    std::istringstream in("\n4.5\n\nabort\n");
    std::ostringstream out;
    ref::TerminalUser user(in, out);
    // Starts as true, so the checks for false below prove that prompt sets it even when nobody
    // aborts.
    bool aborted = true;
    ref::Prompt enter;
    enter.text = "Enter";
    enter.offered = "4.0";
    EXPECT_TRUE(user.acknowledge("WARN"));
    EXPECT_EQ(user.prompt(enter, aborted), std::optional<std::string>("4.5"));
    EXPECT_FALSE(aborted);
    EXPECT_EQ(user.prompt(enter, aborted), std::nullopt) << "Enter keeps the offered value";
    EXPECT_FALSE(aborted);
    EXPECT_FALSE(user.acknowledge("CONNECT")) << "'abort' aborts";
    EXPECT_FALSE(user.acknowledge("NOTE")) << "the end of input aborts";
    EXPECT_NE(out.str().find("[4.0]"), std::string::npos);
    EXPECT_FALSE(user.abortsNow()) << "only the terminal's answers abort";

    // An answer that does not fit is asked again, up to three answers in all.
    ref::Prompt trim = enter;
    // The copy keeps the text and the offered 4.0 of enter, which is why [4.0] is expected again
    // behind the unit and range.
    trim.variable = "CURROUTPADJVAL";
    trim.unit = "mA";
    trim.range = "4 to 25";
    // An empty string means the answer fits; any other string is the complaint. Only 5 and 6 fit
    // here. The range is merely shown: 30 and 40 fail because of this function, not because of "4
    // to 25".
    trim.misfit = [](const std::string& a) { return a == "5" || a == "6" ? std::string() : a + " does not fit"; };
    // In the second case abc and 30 are each asked again and 40 is returned although it does not
    // fit. The 6 stays unread, which proves the limit of three. In the third case abc is asked
    // again once before the input ends.
    const struct {
        const char* input;
        std::optional<std::string> answer;
        int retries;
    } cases[] = {
        {"abc\n30\n5\n", "5", 2},       // asked again twice, then fits
        {"abc\n30\n40\n6\n", "40", 2},  // the third misfit is handed on (the run refuses it)
        {"abc\n", std::nullopt, 1},     // the end of input aborts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::istringstream typed(c.input);
        std::ostringstream shown;
        ref::TerminalUser person(typed, shown);
        EXPECT_EQ(person.prompt(trim, aborted), c.answer);
        // An absent answer alone does not mean an abort: above, plain Enter gave one with aborted
        // false. No case in this table presses plain Enter, so here the two go together.
        EXPECT_EQ(aborted, !c.answer);
        EXPECT_NE(shown.str().find("CURROUTPADJVAL (mA, 4 to 25) [4.0]"), std::string::npos) << shown.str();
        std::size_t retries = 0;
        // Counts the repeated requests in the output. The step of one after each match keeps find
        // from returning the same place for ever.
        for (std::size_t at = 0; (at = shown.str().find("; try again", at)) != std::string::npos; ++at) ++retries;
        EXPECT_EQ(retries, static_cast<std::size_t>(c.retries)) << shown.str();
    }

    // A trim answered on the terminal, aborted at its CONNECT dialog: the
    // body's next abort query reports it, and return_to_normal runs.
    Bench b({{"CURROUTPADJSEL", Var::i2(1)}});
    // The first empty line passes the dialog before CONNECT, abort answers CONNECT, and the last
    // empty line is there for the note of return_to_normal.
    std::istringstream answers("\nabort\n\n");
    ref::TerminalUser person(answers, out);
    ref::RunOptions o;
    o.user = &person;
    o.link = b.link.get();
    o.transcript = &b.transcript;
    ref::RunResult r = ref::runMethod(b.f.kernel, "TrimmCurrOutp1", o);
    EXPECT_TRUE(r.aborted);
    // The note is the last call but one. With fewer than two calls the unsigned subtraction below
    // would wrap around.
    ASSERT_GE(r.calls.size(), 2u);
    const ref::MethodCall& last = r.calls[r.calls.size() - 2];
    EXPECT_EQ(last.method, "return_to_normal");
    EXPECT_TRUE(last.inAbort);
    EXPECT_EQ(last.builtin, "Acknowledge");
    ASSERT_EQ(last.args.size(), 2u);
    EXPECT_EQ(std::get<std::string>(last.args[0]), kNote);
    ASSERT_TRUE(std::holds_alternative<Var>(last.args[1]));
    EXPECT_EQ(std::get<Var>(last.args[1]).number(), 0.0);
    EXPECT_TRUE(b.transcriptHas("Acknowledge(\"Connect reference meter\") -> aborted by the user"));
    EXPECT_TRUE(b.transcriptHas("QueryAbort -> true"));
    // The whole run, return_to_normal included, makes this single send.
    EXPECT_EQ(b.sends(), Lines{"174:2927"});

    // A scripted user aborts at the Nth query it is asked, once.
    ref::ScriptedUser scripted({}, 2);
    EXPECT_FALSE(scripted.abortsNow());
    EXPECT_TRUE(scripted.abortsNow());
    EXPECT_FALSE(scripted.abortsNow());
}

}  // namespace

namespace {

// An item array that is not one of the kernel's own objects: only its
// interface tells its name.
class ForeignArray final : public Object<ForeignArray, IDDItemArray> {
public:
    explicit ForeignArray(Ptr<IDDItemRef> ref) : ref_(std::move(ref)) {}
    HRESULT ZEB_CALL putref_Ref(IDDItemRef*) noexcept override { return E_NOTIMPL; }
    // The one method of this class that answers. The elements cannot be fetched from the array
    // itself, so a caller has to find them by the name in this reference.
    HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept override {
        *out = ref_.get();
        // The pointer handed out carries a reference of its own, which the caller releases.
        // Without this the release would use up the one that ref_ holds.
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

// An item reference that is not the kernel's own: it answers through its
// interface only.
class ForeignRef final : public Object<ForeignRef, IDDItemRef> {
public:
    HRESULT ZEB_CALL Init(Str, std::int32_t) noexcept override { return E_NOTIMPL; }
    // By the COM rule for returned strings the caller frees the text, so every call allocates a
    // new one.
    HRESULT ZEB_CALL get_Name(BStr* out) noexcept override {
        *out = allocText("HMIDAMPING");
        return S_OK;
    }
    HRESULT ZEB_CALL get_Kind(std::int32_t* out) noexcept override {
        *out = kKindVariable;
        return S_OK;
    }
};

TEST(KernelResolution, KnowsItsOwnObjectsByIdentityAndNothingElse) {
    test::Loaded f;
    auto own = ref::make<ref::ItemRef>(f.kernel.context());
    own->init("CURROUTPASSIGN", kKindVariable);
    // Any interface pointer of the kernel's own object leads back to it.
    Ptr<IUnknown> asUnknown = Ptr<IDDItemRef>(own.get()).as<IUnknown>();
    // The interface and the Base part can lie at different addresses within one object, so the
    // expected pointer is made by a cast from the known type.
    EXPECT_EQ(ref::baseOf(asUnknown.get()), static_cast<ref::Base*>(own.get()));
    EXPECT_EQ(ref::ownAs<ref::ItemRef>(asUnknown.get()), own.get());
    EXPECT_EQ(ref::ownAs<ref::TypeSpec>(asUnknown.get()), nullptr) << "an object is found only as what it is";

    auto foreign = makeObject<ForeignRef>();
    // Null is the normal answer for a foreign object, and callers have to expect it. jsonOf then
    // writes a fixed text, while keyOf still gets the name and kind from the object.
    EXPECT_EQ(ref::baseOf(foreign.get()), nullptr);
    EXPECT_EQ(ref::jsonOf(foreign.get()), nlohmann::json("foreign object"));
    EXPECT_EQ(ref::keyOf(foreign.get()).name, "HMIDAMPING") << "read through its interface";
    EXPECT_EQ(ref::keyOf(foreign.get()).kind, kKindVariable);
}

TEST(KernelResolution, ReadsWhatItIsHandedThroughItsInterfacesOnly) {
    test::Loaded f;
    // The variable has the same name as the namespace. In front of :: only namespaces and types
    // are looked up, so ref::keyOf below still means the namespace.
    auto ref = ref::make<ref::ItemRef>(f.kernel.context());
    ref->init("arrVarParams1SubIdx1", kKindArray);
    auto foreign = makeObject<ForeignArray>(Ptr<IDDItemRef>(ref.get()));
    f.kernel.recorder().clear();
    Ptr<IDDItem> found;
    // The array gives only its name, so the kernel has the component compute the elements of
    // arrVarParams1SubIdx1 and picks the one with index 2916, which refers to CURROUTPASSIGN.
    ASSERT_EQ(f.kernel.kernel()->ResolveElement(foreign.get(), Var::i2(2916).raw(), found.put()), S_OK);
    ASSERT_TRUE(found);
    Ptr<IDDItemRef> target;
    ASSERT_EQ(found->get_Ref(target.put()), S_OK);
    EXPECT_EQ(ref::keyOf(target.get()).name, "CURROUTPASSIGN");
    // The component's calls while the kernel computes the array are
    // recorded; the kernel's own reads of what it was handed are not.
    EXPECT_FALSE(f.lines(".put_Index(").empty());
    // The last pattern catches every line that mentions an element list. Add and putref_ are let
    // through because the component fills and attaches the list with them.
    for (const char* read : {".get_Index", ".get_Count", "ArrayElementList#"})
        for (const auto& l : f.lines(read))
            if (l.find(".Add(") == std::string::npos && l.find(".putref_") == std::string::npos)
                ADD_FAILURE() << "recorded a read of the kernel's own: " << l;

    // Members the same way, on the kernel's own collection.
    Ptr<IUnknown> obj = f.kernel.freshObject(kKindCollection, "DTMData");
    Ptr<IDDItemCollection> dtm = obj.as<IDDItemCollection>();
    Ptr<IDDItem> member;
    ASSERT_EQ(f.kernel.kernel()->ResolveMember(dtm.get(), str("ADDRESSNr"), member.put()), S_OK);
    ASSERT_TRUE(member);
    ASSERT_EQ(member->get_Ref(target.put()), S_OK);
    EXPECT_EQ(ref::keyOf(target.get()).name, "polling_address");
    // An unknown member is not an error: the call returns S_OK and leaves the pointer null.
    // Callers have to test the pointer, not just the result code.
    ASSERT_EQ(f.kernel.kernel()->ResolveMember(dtm.get(), str("addressnr"), member.put()), S_OK);
    EXPECT_FALSE(member) << "member names compare exactly";
}

}  // namespace
