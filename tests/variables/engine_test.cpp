// The variable attribute engine, and the rows of the HART universal variables
// and the device status bytes, seen through the reference kernel: its record
// of every call and its export of the filled objects.
//
// Shapes that no row of these blocks has yet (device parameters with ranges,
// validity rules, conditional rows, unit tables, index variables) run through
// the engine with rows defined here.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "kernel/calls.h"
#include "refkernel/objects.h"
#include "shell/dispatch.h"
#include "shell/handlers.h"
#include "tests/support/fixture.h"
#include "tests/support/trace.h"
#include "variables/conditions.h"
#include "variables/engine.h"
#include "variables/reader.h"
#include "variables/validity.h"

using namespace zeb;
using namespace zeb::vars;
using nlohmann::json;
using zeb::test::Loaded;

namespace {

// ---- recording helpers ---------------------------------------------------------

// Reads of the handler's own objects that the handler shapes leave free: how
// often the variable's type object, a row's status class set or its output
// class list, and the index value list are fetched back.
std::vector<std::string> freeReads(const std::string& var) {
    // Only the type read is tied to the variable's own name. A copied row also fetches the type of
    // its table variable, and that read must stay in the record because Script::tableRow expects
    // it. The other three patterns match the member on any object.
    return {"Variable(" + var + ").get_TypeSpec", ".get_StatusClasses", ".get_OutputClasses", ".get_IndexValues"};
}

// The lines from the first one equal to `first` on.
std::vector<std::string> from(const std::vector<std::string>& lines, const std::string& first) {
    // The matching line itself is part of the result. Only the first match counts, so later lines
    // with the same text do not shorten the tail.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == first)
            return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end());
    // Records a failure without ending the test. The empty result then fails the caller's
    // comparison as well.
    ADD_FAILURE() << "no line " << first;
    return {};
}

// Text arguments appear in the record quoted like JSON strings. With its default settings dump
// escapes quotes and control characters and leaves UTF-8 as it is, so umlauts in labels compare
// directly.
std::string textArg(const std::string& s) { return json(s).dump(); }

// The expected record of one request, written with serials renumbered.
class Script {
public:
    // Stores the complete prefix, for example "Variable(tag)", which on() puts in front of each
    // member.
    explicit Script(std::string var) : var_("Variable(" + var + ")") {}

    Script& line(std::string l) {
        lines_.push_back(std::move(l));
        return *this;
    }
    Script& on(const std::string& member) { return line(var_ + "." + member); }
    // Numbers the objects of each class on their own, starting at 1: "ItemRef#1", "ItemRef#2",
    // "EnumValue#1". Each call uses up a number, so call it once for each object and in the order
    // in which the objects are expected to appear. Keep the result when an object occurs in more
    // than one line.
    std::string next(const std::string& cls) { return cls + "#" + std::to_string(++count_[cls]); }

    // One comparison's read: a fresh reference, its resolution, the value.
    Script& read(const std::string& name, const std::string& value) {
        // A new reference is expected even when the same variable was read just before, so two
        // comparisons on one variable take two serials.
        line(next("ItemRef") + ".Init(" + textArg(name) + ", 0)");
        resolved(name);
        return line("Variable(" + name + ").get_Value -> " + value);
    }
    // Shared by read and tableRow. It names the reference by its content and not by its serial, so
    // it takes no number from the counter.
    Script& resolved(const std::string& name) {
        return line("Kernel#1.ResolveVariable(ItemRef(" + name + ",0)) -> Variable(" + name + ")");
    }
    // A row of a code-table variable: resolve, Item, AsVariable, TypeSpec, EnumValue, Description.
    Script& tableRow(const std::string& table, int value) {
        line(next("ItemRef") + ".Init(" + textArg(table) + ", 0)");
        resolved(table);
        line("Variable(" + table + ").get_Item");
        line("Variable(" + table + ").get_AsVariable");
        // The table's type is number 2 because number 1 is the type object of the variable being
        // filled.
        line("Variable(" + table + ").get_TypeSpec -> TypeSpec#2");
        // The row fetched from the table counts in the same EnumValue series as the rows being
        // built. When the first own row is EnumValue#1, the row it copies from is #2 and the next
        // own row is #3.
        std::string row = next("EnumValue");
        line("TypeSpec#2.get_EnumValue(" + std::to_string(value) + ") -> " + row);
        return line(row + ".get_Description");
    }
    Script& classes(std::initializer_list<int> flags) {
        on("get_Classes");
        // The thirteen flags 0 to 12 are cleared before any is set, so classes left on the object
        // from before do not survive. The listed flags then follow in the given order, which need
        // not be ascending.
        for (int i = 0; i <= 12; ++i) line("Classes#1.put_Flag(" + std::to_string(i) + ", false)");
        for (int f : flags) line("Classes#1.put_Flag(" + std::to_string(f) + ", true)");
        return *this;
    }
    // Flag 0 is Write and flag 1 is Read. Both are cleared first, and the caller adds the lines
    // for the flags it expects to be set.
    Script& clearHandling() { return on("put_Handling(0, false)").on("put_Handling(1, false)"); }
    // The list object gets its serial first, then each method takes a reference of kind 4 and is
    // added, and only the finished list is attached to the variable. The methods are given in
    // adding order, which is the reverse of the order the export shows.
    Script& actions(const std::string& member, std::initializer_list<const char*> methods) {
        std::string list = next("ItemRefList");
        for (const char* m : methods) {
            line(next("ItemRef") + ".Init(" + textArg(m) + ", 4)");
            line(list + ".Add(ItemRef(" + m + ",4), 1, 0)");
        }
        return on(member + "(" + list + ")");
    }
    // Describes a row whose text is given directly and whose help is empty. The row is filled
    // before it is added to the type; for a row copied from a table the tests write these lines
    // themselves.
    Script& enumRow(int value, const std::string& description) {
        std::string row = next("EnumValue");
        line(row + ".put_Value(" + std::to_string(value) + ")");
        line(row + ".put_Description(" + textArg(description) + ")");
        line(row + ".put_Help(\"\")");
        return line("TypeSpec#1.AddEnumValue(" + std::to_string(value) + ", " + row + ")");
    }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::string var_;
    // The last serial handed out for each class. A class seen for the first time starts at 0, so
    // next gives it 1.
    std::map<std::string, int> count_;
    std::vector<std::string> lines_;
};

// ---- running rows of this file ---------------------------------------------------

ref::Variable* kernelVariable(const Ptr<IUnknown>& obj) { return dynamic_cast<ref::Variable*>(ref::baseOf(obj.get())); }

// The validity request of the call's variable, by its rule in the table.
void writeValidity(const shell::Call& call) {
    // The lookup goes by the variable's name, not by the row definition. The name of a row defined
    // in this file therefore decides which registered rule runs for it.
    const Cond* rule = validityRule(call.name);
    Reader reader(call.kernel);
    // The converted pointer is a temporary that lives until the end of this statement, long enough
    // for applyRule to use the raw pointer.
    applyRule(Ptr<IUnknown>(call.obj).as<IDDVariable>().get(), rule ? *rule : nullptr, reader);
}

// A fresh kernel object for the row, the engine run on it directly.
struct Direct {
    // Only a reference: the Loaded must outlive this object. Several runs on one Loaded share its
    // recorder.
    Loaded& d;
    Ptr<IUnknown> obj;

    // Makes a new object under the row's name and runs either the attributes or, with validity
    // set, only the validity rule on it. Nothing is looked up among the registered variables, so a
    // test can use a real name with a definition of its own.
    Direct(Loaded& loaded, const VariableDef& def, bool validity = false)
        : d(loaded), obj(loaded.kernel.freshObject(kKindVariable, def.name)) {
        // Removes what creating the object recorded, so the lines begin with the engine's first
        // call.
        d.kernel.recorder().clear();
        // The call below holds raw pointers taken from this value, so it has to stay in scope
        // until the engine has returned.
        Loaded::Handed h = d.handed(obj.get());
        shell::Call call{h.kernel.get(), h.host.get(), h.obj.get(), def.name};
        if (validity)
            writeValidity(call);
        else
            writeAttrs(call, def);
        // The engine ran outside any request of the kernel: what it held while
        // the kernel answered a nested request (an array) was the test's own.
        if (ref::Layer* layer = d.kernel.layer()) layer->clearLeaks();
    }
    json exported() const { return ref::jsonOf(obj.get()); }
    // Reads the recorder shared through d, not a copy made in the constructor. Take the lines
    // before the next Direct or request on the same Loaded, since both clear the recorder.
    std::vector<std::string> lines(const std::string& var) const {
        return zeb::test::renumberSerials(d.lines(), freeReads(var));
    }
};

// A request for a registered variable through the dispatch, on a fresh object.
std::vector<std::string> request(Loaded& d, const std::string& name) {
    // Earlier calls are dropped so that the result holds this request only. No object is passed
    // in, so the filled one is found in the Outcome.
    d.kernel.recorder().clear();
    ref::Outcome o = d.kernel.computeAttrs(kKindVariable, name);
    // A failed request reports its error text here and the function still returns the lines
    // recorded up to the failure.
    EXPECT_EQ(o.hr, S_OK) << name << ": " << o.error.description;
    return zeb::test::renumberSerials(d.lines(), freeReads(name));
}

// Counts the lines that contain the part, not the occurrences: a line with the part in it twice
// adds one.
int countOf(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const std::string& l : lines) n += l.find(part) != std::string::npos;
    return n;
}

// ---- rows of this file ---------------------------------------------------------------

using cond::administrator;
using cond::massFlowMode;
using cond::serviceOrAdministrator;
using cond::volumeFlowMode;
// A rule whose first comparison cannot resolve its variable. It is used to see what is left on the
// object when a rule fails halfway.
bool unknownVariable(Reader& r) { return holds(r.eq("NO_SUCH_VARIABLE", 1)); }

// The codes have a gap between 0 and 5, so a lookup that took the code as an index would fail:
// code 6 stands at index 2.
constexpr UnitCode kMassFlowCodes[] = {{0, "|en|g/s"}, {5, "|en|kg/m"}, {6, "|en|kg/h"}};
constexpr UnitCode kMassCodes[] = {{0, "|en|g"}, {1, "|en|kg"}, {2, "|en|t"}};
constexpr UnitCode kVolumeCodes[] = {{0, "|en|cm3"}, {1, "|en|dm3"}};
// A table is bound to the variable whose value selects the code, so the engine can read
// SYSUNITMASSFLOW without being told its name separately.
constexpr UnitTable kMassFlowUnits{"SYSUNITMASSFLOW", kMassFlowCodes};
constexpr UnitTable kMassUnits{"SYSUNITMASS", kMassCodes};
constexpr UnitTable kVolumeUnits{"SYSUNITVOL", kVolumeCodes};
// Selector without a gate; 0 sets the empty text again.
constexpr UnitRule kTotalizerUnits{.selector = "TOTASSIGN",
                                   .cases = {{0, nullptr}, {1, &kMassUnits}, {2, &kVolumeUnits}}};
// A gate before the selector.
constexpr UnitRule kGatedUnits{
    .gate = "HWBLOCKTABLEENTRY2", .gate_value = 68, .selector = "FREQOUTPASSIGN", .cases = {{2, &kMassFlowUnits}}};

constexpr const char* kHundredLabel = "|en|100%-VALUE|de|100%-WERT|fr|VALEUR 100%|it|VALORE 100%";

// A device float with everything: rule, conditional Write, unit table, two
// method lists, own formats, range and a second scaling.
constexpr VariableDef kFloatRow{
    .name = "HMIHUNDREDPERCENTMASSFLOW",
    .label = kHundredLabel,
    .classes = {kClass2},
    .handling = Handling::ReadWrite,
    .writable = administrator,
    .unit = {.table = &kMassFlowUnits},
    .actions = {{ActionKind::PostEdit, {"give_update_notice", "send_HMIACCESSCODE"}},
                {ActionKind::PostWrite, {"SetFloatValToZero"}}},
    .type = {.code = kFloat,
             .display = "7.6f",
             .edit = "7.2f",
             .min = real(-1E+21),
             .max = real(1E+21),
             .second_scaling = 0.00027778},
};

// Rows 2 and 4 carry a condition as their fourth member, rows 0 and 7 have none and stay in the
// list. The maximum of 43 lies well above the last row, which lets the test tell a fixed maximum
// from a computed one.
constexpr VariableDef kConditionalEnumRow{
    .name = "HMIASSIGNLINE2",
    .label = "|en|ASSIGN LINE 2|de|ZUORDNUNG ZEILE2|fr|AFFECT.LIGNE 2|it|ASSEGNAZ.LINEA 2",
    .classes = {kClass2},
    .handling = Handling::ReadWrite,
    .type = {.code = kEnumerated,
             .size = 1,
             .max_enum = 43,
             .rows = {{0, "|en|OFF|de|AUS|fr|ARRET|it|INATTIVO"},
                      {2, "|en|MASS FLOW IN %|de|MASSEFLUSS IN %|fr|DEBIT MASSE EN %|it|PORTATA MASSA %", "",
                       massFlowMode},
                      {4, "|en|VOLUME FLOW IN %|de|VOL.FLUSS IN %|fr|DEBIT VOL. EN %|it|PORTATA VOLUME %", "",
                       volumeFlowMode},
                      {7, "|en|TOTALIZER|de|SUMMENZÄHLER|fr|TOTALISATEUR|it|TOTALIZZATORE"}}},
};

// The row names an array and lists no index values itself. They have to come from the elements of
// the array the kernel resolves.
constexpr VariableDef kIndexRow{
    .name = "varIdx13",
    .style = Style::Universal,
    .label = "|en|Index 13",
    .classes = {kLocal},
    .type = {.code = kIndex, .size = 2, .indexed_array = "loop_warning_variables"},
};

// Differs from the row above mainly in its array, whose elements are not in ascending order. That
// makes it possible to tell the kernel's order from a sorted one.
constexpr VariableDef kShuffledIndexRow{
    .name = "varIdx21",
    .style = Style::Universal,
    .classes = {kLocal},
    .type = {.code = kIndex, .size = 2, .indexed_array = "arrVarParams2SubIdx1"},
};

// ---- the registered rows ---------------------------------------------------------------

const std::vector<std::string>& fiftyNames() {
    // Built on the first call and kept for the rest of the run, so the reference handed out stays
    // valid and callers can iterate over it directly.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = {"company_identification_code",
                                      "write_protect_code",
                                      "flag_assignment",
                                      "physical_signaling_codes",
                                      "transfer_function",
                                      "flow_percent_range",
                                      "response_code",
                                      "comm_status",
                                      "device_status",
                                      "manufacturer_id",
                                      "device_type",
                                      "request_preambles",
                                      "universal_revision",
                                      "transmitter_revision",
                                      "software_revision",
                                      "hardware_revision",
                                      "physical_signaling_code",
                                      "device_flags",
                                      "device_id",
                                      "polling_address",
                                      "tag",
                                      "message",
                                      "descriptor",
                                      "date",
                                      "write_protect",
                                      "private_label_distributor",
                                      "final_assembly_number"};
        // The 27 names above and these 23 status bytes, numbered 0 to 22, make up the 50.
        for (int i = 0; i <= 22; ++i) n.push_back("xmtr_specific_status_" + std::to_string(i));
        return n;
    }();
    return names;
}

constexpr const char* kSpcl = "Spcl|fr|Spécial|de|Sonder|kt|supesyaru";

// Entry i belongs to the bit mask 1 << i, so entry 0 goes with 0x01 and entry 7 with 0x80.
// Neighbouring literals are joined by the compiler: a missing comma would merge two texts and
// shift those after them.
const char* const kDeviceStatusRows[] = {
    "Process applied to the primary variable is outside the operating limits of the field device|fr|Variable primaire "
    "hors limites|de|Prozeß der Hauptvariablen ist außerhalb des Arbeitsbereiches des Feldgeräts|kt|purosesuno "
    "itizinyuuryokuga fwi-rudodebaisuno opere-thinngurimiltutowo koeteimasu",
    "Process applied to the non-primary variable is outside the operating limits of the field device|fr|Variable non "
    "primaire hors lim.|de|Prozeß der Nebenvariablen ist außerhalb des Arbeitsbereiches des Feldgeräts|kt|purosesuno "
    "itiziigainonyuuryokuga fwi-rudodebaisuno opere-thinngurimiltutowo koeteimasu",
    "Analog output 1 and its digital representation are outside the operating range limits, and not responding to "
    "input|fr|Var prim & sortie analog 1 sat|de|Analogausgang 1 und der digitale Wert sind außerhalb Meßbereich, keine "
    "Reaktion auf Eingangswert|kt|anarogusyuturyoku1to dezitaruhyouziga opere-thinngurennzirimiltutowo koeteimasu, "
    "nyuuryokuni outousimasenn",
    "Analog output 1 and its digital representation are in fixed mode, and not responsive to input changes|fr|Var prim "
    "& sortie analog 1 const|de|Analogausgang 1 und der digitale Wert sind auf Festwert, keine Uebereinstimmung mit "
    "Eingangswert|kt|anarogusyuturyoku1to dezitaruhyouziga koteimo-doni naltuteimasu, nyuuryokuga hennkasitemo "
    "outousimasenn",
    "Field device has more status available|fr|Il y a d'autres infos d'état|de|Feldgerät hat mehr "
    "Statusinformationen|kt|fwi-rudodebaisuniha madasute-tasuga nokoltuteimasu",
    "A reset or self test of the field device has occurred, or power has been removed and reapplied|fr|Démarrage "
    "initial|de|Feldgerät Kaltstart oder Selbsttest erfolgt, bzw.Energiezufuhr war unterbrochen|kt|fwi-rudodebaisuwo "
    "riseltutomataha seruhutesutosuruka, denngennwo irenaositekudasai",
    "A modification has been made to the configuration of the field device|fr|La configuration a changé|de|Feldgerät "
    "Konfiguration wurde verändert",
    "Field device has malfunctioned due to a hardware error or failure|fr|Mauvais fonctionnement "
    "instr.|de|Fehlfunktion "
    "Feldgerät: Gerätefehler oder Ausfall|kt|fwi-rudodebaisuha ha-dowheaera- mataha kosyounotame "
    "seizyounidousasimasenn",
};

// The status class flags that computing the variable's attributes sets on
// each bit row, in setting order, rows in adding order.
std::vector<std::vector<int>> statusFlagOrder(Loaded& d, const std::string& variable) {
    // Works from the recorded events because the order in which flags are set cannot be taken from
    // the export, which only shows the final set.
    const ref::Recording rec = zeb::test::recorded(
        d.kernel, [&] { EXPECT_EQ(d.kernel.computeAttrs(kKindVariable, variable).hr, S_OK) << variable; });
    // Starts with one empty list that collects the flags of the row being built.
    std::vector<std::vector<int>> rows(1);
    for (const ref::Event* call : zeb::test::callsOf(rec)) {
        const std::string_view member = call->member;
        // Flags being cleared are recorded by the same member with a second argument of 0 and are
        // skipped here.
        if (std::string_view(call->cls) == "StatusClassSet" && member == "put_Flag" && call->args.at(1).d != 0)
            rows.back().push_back(static_cast<int>(call->args.at(0).d));
        // A row's flags are set before the row is added, so the add closes the current list and
        // opens the one for the next row. A row without flags leaves an empty list in its place.
        if (member == "AddBitEnumValue") rows.emplace_back();
    }
    // The last add has opened a list for a row that does not come.
    rows.pop_back();
    return rows;
}

std::vector<int> valuesOf(const json& rows, const char* key) {
    std::vector<int> out;
    for (const json& r : rows) out.push_back(r.at(key).get<int>());
    return out;
}

// The number k appears once in each of the four language parts. It is the number printed in the
// text, which is not the number in the variable's name; the test of the status bytes holds the
// mapping.
std::string statusByteHelp(int k) {
    std::string n = std::to_string(k);
    return "Field Device Specific Status Byte " + n +
           "- Data that has Field Device status information relating to: failures / warnings / status of "
           "process's.|fr|Octet d'état d'instrument " +
           n +
           "- Octet contenant des informations d'état relatives à des défaillances / des avertissements / des "
           "procédés.|de|Feldgerätspezifischer Zustand Byte " +
           n +
           "- Daten über feldgerätespezifische Informationen wie: Ausfall / Warnungen / "
           "Prozeßzustand.|kt|fwi-rudodebaisu "
           "supesifwiltuku sute-tasu baito " +
           n + " - kosyou / keikoku / purosesuno sute-tasuni kannrennsuru fwi-rudodebaisu zyouhouno de-tadesu.";
}

}  // namespace

// ---- order of calls, one variable of each shape ------------------------------------------

TEST(VariableEngineOrder, DeviceFloatWritesEveryStepInOrder) {
    // The values are chosen so that each optional step really happens: the validity rule ends in
    // true, lock state 3 allows Write, and unit code 6 has an entry in the row's table.
    Loaded d{{"HMIASSIGNLINE", Var::i2(0)},
             {"HMIASSIGNLINE2", Var::i2(11)},
             {"HMISTATELOCKING", Var::i2(3)},
             {"SYSUNITMASSFLOW", Var::i2(6)}};
    Direct run(d, kFloatRow);

    Script s("HMIHUNDREDPERCENTMASSFLOW");
    // Valid true, then the rule: true, its comparisons, its result.
    s.on("put_Valid(true)").on("put_Valid(true)");
    // HMIASSIGNLINE2 is read twice because the rule compares it with two constants and each
    // comparison fetches the value anew. The first read of HMIASSIGNLINE does not cut the
    // evaluation short either.
    s.read("HMIASSIGNLINE", "I2:0").read("HMIASSIGNLINE2", "I2:11").read("HMIASSIGNLINE2", "I2:11");
    s.on("put_Valid(true)");
    s.classes({2});
    s.on("put_Label(" + textArg(kHundredLabel) + ")");
    // The lock state is read before Read is set; the unit variable once.
    s.clearHandling().read("HMISTATELOCKING", "I2:3").on("put_Handling(1, true)").on("put_Handling(0, true)");
    // The empty text goes out before the unit variable is read. A code without an entry then needs
    // no further call, since the text is already empty.
    s.on("put_UnitText(\"\")");
    s.read("SYSUNITMASSFLOW", "I2:6");
    s.on("put_UnitText(\"|en|kg/h\")");
    s.actions("putref_PostEditActions", {"give_update_notice", "send_HMIACCESSCODE"});
    s.actions("putref_PostWriteActions", {"SetFloatValToZero"});
    // A float gets a type object of its own, attached before it is filled. The enumerations in the
    // next tests fill the type object the variable already has.
    s.on("putref_TypeSpec(TypeSpec#1)");
    // The defaults come first and the row's own values after them, so display format, edit format
    // and scaling factor are written twice. The last write counts: "%G" gives way to "7.6f" and
    // "7.2f", and the factor 1 to 0.00027778.
    for (const char* l :
         {"put_TypeCode(0)", "put_ScalingFactor(I2:1)", "put_DisplayFormat(\"%G\")", "put_EditFormat(\"%G\")",
          "put_ArithmeticOption(0)", "put_DisplayFormat(\"7.6f\")", "put_EditFormat(\"7.2f\")",
          "put_MinValue(0, R8:-1e+21)", "put_MaxValue(0, R8:1e+21)", "put_ScalingFactor(R8:0.00027778)"})
        s.line(std::string("TypeSpec#1.") + l);
    EXPECT_EQ(run.lines("HMIHUNDREDPERCENTMASSFLOW"), s.lines());

    // Entries added at position 1 run in the opposite order of adding.
    json j = run.exported();
    EXPECT_EQ(j["post_edit_actions"], json::parse(R"([{"name":"send_HMIACCESSCODE","kind":4},
                                                      {"name":"give_update_notice","kind":4}])"));
    EXPECT_EQ(j["type"]["fresh"], true);
    EXPECT_EQ(j["valid"], true);
}

TEST(VariableEngineOrder, MethodListRightAfterTheLabelWhereTheRowSaysSo) {
    // Static, so that the definition is a constant with its own storage for as long as the test
    // program runs.
    static constexpr VariableDef row{
        .name = "FREQOUTPMEASURINGMODE",
        .label = "|en|MEASURING MODE",
        .classes = {kClass2},
        .handling = Handling::ReadWrite,
        .actions = {{ActionKind::PreEdit, {"IsFreqSymmetry"}}},
        .actions_after_label = true,
        .type = {.code = kEnumerated, .size = 1, .max_enum = 0, .rows = {{0, "|en|STANDARD"}}},
    };
    // No values are set, so the lock state reads as Empty. Empty counts as 0, which is not 3, and
    // the rule turns the variable invalid.
    Loaded d;
    Direct run(d, row);
    Script s("FREQOUTPMEASURINGMODE");
    // Its gate (the access state) fails: the fitted module is not read.
    s.on("put_Valid(true)").on("put_Valid(true)").read("HMISTATELOCKING", "Empty").on("put_Valid(false)");
    s.classes({2}).on("put_Label(\"|en|MEASURING MODE\")");
    // With actions_after_label the list is attached here, ahead of the handling. In the float test
    // above the lists come after the unit text.
    s.actions("putref_PreEditActions", {"IsFreqSymmetry"});
    // Handling and type are still written although the variable has just become invalid: the
    // result of the rule does not end the request.
    s.clearHandling().on("put_Handling(1, true)").on("put_Handling(0, true)");
    s.line("TypeSpec#1.put_TypeCode(4)").line("TypeSpec#1.put_Size(1)").line("TypeSpec#1.put_MaxEnumValue(0)");
    s.enumRow(0, "|en|STANDARD");
    EXPECT_EQ(run.lines("FREQOUTPMEASURINGMODE"), s.lines());
}

TEST(VariableEngineOrder, ConditionalRowThatDoesNotHoldIsLeftOut) {
    // The value 5 satisfies the condition of row 4 and not that of row 2, so a single run shows a
    // row that is written and one that is left out.
    Loaded d{{"CURROUTPASSIGN", Var::i2(5)}};
    Direct run(d, kConditionalEnumRow);

    Script s("HMIASSIGNLINE2");
    s.on("put_Valid(true)").on("put_Valid(true)").classes({2});
    s.on("put_Label(\"|en|ASSIGN LINE 2|de|ZUORDNUNG ZEILE2|fr|AFFECT.LIGNE 2|it|ASSEGNAZ.LINEA 2\")");
    s.clearHandling().on("put_Handling(1, true)").on("put_Handling(0, true)");
    s.line("TypeSpec#1.put_TypeCode(4)").line("TypeSpec#1.put_Size(1)").line("TypeSpec#1.put_MaxEnumValue(43)");
    s.enumRow(0, "|en|OFF|de|AUS|fr|ARRET|it|INATTIVO");
    // The first read belongs to row 2 and fails, the second belongs to row 4 and holds. Conditions
    // are evaluated when their row's turn comes, so row 0 is already complete, and row 7, which
    // has no condition, causes no read.
    s.read("CURROUTPASSIGN", "I2:5");
    s.read("CURROUTPASSIGN", "I2:5");
    s.enumRow(4, "|en|VOLUME FLOW IN %|de|VOL.FLUSS IN %|fr|DEBIT VOL. EN %|it|PORTATA VOLUME %");
    s.enumRow(7, "|en|TOTALIZER|de|SUMMENZÄHLER|fr|TOTALISATEUR|it|TOTALIZZATORE");
    EXPECT_EQ(run.lines("HMIASSIGNLINE2"), s.lines());
    EXPECT_EQ(run.exported()["type"]["fresh"], false);  // the kernel's type object is filled

    // The rows that apply follow the value at the time of the call; no renumbering.
    for (auto [assign, rows] : std::vector<std::pair<Var, std::vector<int>>>{
             {Var::i2(2), {0, 2, 7}}, {Var::i2(5), {0, 4, 7}}, {Var(), {0, 7}}, {Var::null(), {0, 7}}}) {
        // Setting the value between runs on the same kernel shows that nothing about the
        // conditions is remembered. Empty and null satisfy neither condition, which leaves rows 0
        // and 7.
        d.set("CURROUTPASSIGN", assign);
        json t = Direct(d, kConditionalEnumRow).exported()["type"];
        EXPECT_EQ(valuesOf(t["enum"], "value"), rows);
        EXPECT_EQ(t["max_enum_value"], 43);
    }
}

TEST(VariableEngineOrder, CopiedEnumerationRowsComeFromTheTableVariable) {
    Loaded d;
    std::vector<std::string> lines = request(d, "write_protect");
    Script s("write_protect");
    // The size and the maximum are written before the first row is copied, so they are already on
    // the object if a table row turns out to be missing.
    s.line("TypeSpec#1.put_TypeCode(4)").line("TypeSpec#1.put_Size(1)").line("TypeSpec#1.put_MaxEnumValue(253)");
    std::pair<int, std::string> rows[] = {{0, "No|fr|Non|de|Nein|kt|.b.No.e."},
                                          {1, "Yes|fr|Oui|de|Ja|kt|.b.Yes.e."},
                                          {250, "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai"},
                                          {251, "None|fr|Néant|de|Kein|kt|nasi"},
                                          {252, "Unknown|fr|Inconnu|de|Unbekannt|kt|mikakuninn"},
                                          {253, kSpcl}};
    for (auto& [value, description] : rows) {
        // The serial of the variable's own row has to be drawn before tableRow draws the one of
        // the source row; the other way round the numbers would be swapped.
        std::string row = s.next("EnumValue");
        s.line(row + ".put_Value(" + std::to_string(value) + ")");
        // The table is resolved again for each row. Its text is fetched after the value is written
        // and before the description is, and the help stays empty whatever the table has.
        s.tableRow("write_protect_code", value);
        s.line(row + ".put_Description(" + textArg(description) + ")");
        s.line(row + ".put_Help(\"\")");
        s.line("TypeSpec#1.AddEnumValue(" + std::to_string(value) + ", " + row + ")");
    }
    // Compares only from the type code on. The label, classes and handling of the registered
    // variable come earlier in the record and are covered by other tests.
    EXPECT_EQ(from(lines, "TypeSpec#1.put_TypeCode(4)"), s.lines());
}

// device_status's rows as the description's table gives them: mask, text,
// the status classes, and the output classes (kind, fixed, not good) of the
// analog-output rows. The rows arrive in mask order, the post-read list after
// the last of them.
TEST(VariableEngineOrder, BitRowsWithOutputClassesThenThePostReadList) {
    struct Row {
        int mask;
        std::vector<int> status;
        // The two flags inside are fixed and not good, in this order: {false, true} marks an
        // output that is not good, {true, false} one that is fixed.
        json outputs;  // null: the row has no output classes
    };
    const Row rows[] = {
        {0x01, {}, {{{"kind", 0}, {"flags", {false, true}}}}},
        {0x02, {}, {{{"kind", 0}, {"flags", {false, true}}}}},
        {0x04, {}, {{{"kind", 2}, {"flags", {false, true}}}}},
        {0x08, {}, {{{"kind", 2}, {"flags", {true, false}}}}},
        {0x10, {13}, json::array()},
        {0x20, {5}, json::array()},
        {0x40, {5, 15}, json::array()},
        {0x80, {13}, json::array()},
    };
    Loaded d;
    const json v = d.attrs(kKindVariable, "device_status");
    const json& t = v["type"];
    EXPECT_EQ(t["code"], 5);
    EXPECT_EQ(t["size"], 1);
    EXPECT_EQ(t["max_bit_mask"], 128);
    // Stops the test before the loop indexes the exported rows by the positions of the expected
    // ones.
    ASSERT_EQ(t["bit_enum"].size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const json& r = t["bit_enum"][i];
        EXPECT_EQ(r["mask"], rows[i].mask) << i;
        EXPECT_EQ(r["description"], kDeviceStatusRows[i]) << i;
        EXPECT_EQ(r["help"], "") << i;
        EXPECT_EQ(r["action"], nullptr) << i;
        EXPECT_EQ(r["classes"], nullptr) << i;
        EXPECT_EQ(r["status_classes"], json(rows[i].status)) << i;
        EXPECT_EQ(r["output_classes"], rows[i].outputs) << i;
    }
    EXPECT_EQ(v["post_read_actions"], (json{{{"name", "header_status_update"}, {"kind", 4}}}));

    // The export shows what the lists contain but not when they were attached, so the request is
    // made a second time for its record.
    const std::vector<std::string> lines = request(d, "device_status");
    const auto post = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.find(".putref_PostReadActions(") != l.npos; });
    ASSERT_NE(post, lines.end());
    EXPECT_EQ(
        std::count_if(post, lines.end(), [](const std::string& l) { return l.find(".AddBitEnumValue(") != l.npos; }),
        0);
}

TEST(VariableEngineOrder, CopiedBitRowsHaveNoStatusClassSet) {
    Loaded d;
    std::vector<std::string> lines = request(d, "device_flags");
    Script s("device_flags");
    s.line("TypeSpec#1.put_TypeCode(5)").line("TypeSpec#1.put_Size(1)").line("TypeSpec#1.put_MaxBitMask(4)");
    std::pair<int, std::string> rows[] = {
        {1, "Multisnsr dev|fr|App multicapteur|de|Mehrsensorengerät|kt|marutisennsa- debaisu"},
        {2,
         "Command #39, EEPROM cntrl, required|fr|Cde 39, EEPROM req|de|Befehl #39, EEPROM Steuerung "
         "benöt.|kt|komanndo #39, .b.EEPROM .e.konntoro-ru, rikuesuto"},
        {4, "Protocol bridge dev|fr|Conv protocole|de|Ger.z.Protokollums.|kt|purotokoru buriltuzi debaisu"}};
    for (auto& [mask, description] : rows) {
        std::string row = s.next("BitEnumValue");
        s.line(row + ".put_Mask(" + std::to_string(mask) + ")");
        // The table is an enumerated variable although the rows built here are bit rows. The mask
        // is used as the value to look up: mask 4 copies the text of row 4 of flag_assignment.
        s.tableRow("flag_assignment", mask);
        // The three references are written as nothing explicitly and not just left out, so a
        // complete bit row produces all of these calls.
        for (std::string m : {".put_Description(" + textArg(description) + ")", std::string(".put_Help(\"\")"),
                              std::string(".putref_Action(nothing)"), std::string(".putref_Classes(nothing)"),
                              std::string(".putref_StatusClasses(nothing)")})
            s.line(row + m);
        s.line("TypeSpec#1.AddBitEnumValue(" + std::to_string(mask) + ", " + row + ")");
    }
    EXPECT_EQ(from(lines, "TypeSpec#1.put_TypeCode(5)"), s.lines());
    // Searches the whole record, including what comes before the type, for a status class set that
    // might have been created and not used.
    EXPECT_EQ(countOf(lines, "StatusClassSet"), 0);
}

TEST(VariableEngineOrder, IndexVariableListsTheIndexesOfTheKernelsArray) {
    Loaded d;
    Direct run(d, kIndexRow);
    // Drop what the kernel records while it computes the array for ResolveArray.
    std::vector<std::string> raw = d.lines();
    std::vector<std::string> kept;
    bool computing = false;
    // The order of the three checks matters. The ResolveArray line is kept because skipping starts
    // only after it, and the get_Item line is kept because skipping ends before it is tested. What
    // lies between them is the kernel's own work on the array.
    for (const std::string& l : raw) {
        if (computing && l == "Array(loop_warning_variables).get_Item") computing = false;
        if (!computing) kept.push_back(l);
        if (l.find(".ResolveArray(") != std::string::npos) computing = true;
    }

    Script s("varIdx13");
    // This row has the Universal style: the label comes before the classes and no put_Valid is
    // expected. The device rows above write Valid first and the classes before the label.
    s.on("put_Label(\"|en|Index 13\")").classes({12});
    s.line("TypeSpec#1.put_TypeCode(6)").line("TypeSpec#1.put_Size(2)");
    s.line("ItemRef#1.Init(\"loop_warning_variables\", 8)");
    s.line("Kernel#1.ResolveArray(ItemRef(loop_warning_variables,8))");
    s.line("Array(loop_warning_variables).get_Item").line("Array(loop_warning_variables).get_AsArray");
    s.line("TypeSpec#1.putref_IndexedArray(Array(loop_warning_variables))");
    // The value list is attached while still empty and filled afterwards, so the Add calls below
    // act on a list that already belongs to the type.
    s.line("TypeSpec#1.putref_IndexValues(ValueList#1)");
    s.line("TypeSpec#1.get_IndexedArray").line("Array(loop_warning_variables).get_Elements");
    s.line("ArrayElementList#1.get_Count");
    // The array has five elements with the indexes 0 to 4. The index is read from each element and
    // passed on, not taken from the loop position; the shuffled array below shows the difference.
    for (int i = 0; i < 5; ++i) {
        s.line("ArrayElementList#1.get_Item(" + std::to_string(i) + ")");
        s.line(s.next("ArrayElement") + ".get_Index");
        s.line("ValueList#1.Add(I2:" + std::to_string(i) + ")");
    }
    EXPECT_EQ(zeb::test::renumberSerials(kept, freeReads("varIdx13")), s.lines());
    EXPECT_EQ(run.exported()["type"]["indexed_array"], "loop_warning_variables");

    // The kernel's element order, which here is not ascending.
    json t = Direct(d, kShuffledIndexRow).exported()["type"];
    std::vector<int> kernelOrder = valuesOf(d.attrs(kKindArray, "arrVarParams2SubIdx1")["elements"], "index");
    // If the kernel's order were ascending, the next check could not tell a copied order from a
    // sorted one.
    ASSERT_FALSE(std::is_sorted(kernelOrder.begin(), kernelOrder.end()));
    EXPECT_EQ(t["index_values"], json(kernelOrder));
    EXPECT_EQ(t["code"], 6);
    EXPECT_EQ(t["size"], 2);
}

// ---- edge cases of the engine -----------------------------------------------------------

TEST(VariableEngine, UnitTextFollowsTheUnitVariable) {
    // Names whose validity rule reads nothing (always valid), so that every
    // read below is the unit's.
    static constexpr VariableDef byTable{.name = "TOTSUM", .unit = {.table = &kMassUnits}, .type = {.code = kFloat}};
    // TOTASSIGN decides between the mass and the volume table here, so two variables are read when
    // it names a table.
    static constexpr VariableDef byRule{.name = "TOTSUM", .unit = {.rule = &kTotalizerUnits}, .type = {.code = kFloat}};
    // Adds a gate in front of the selector: FREQOUTPASSIGN is looked at only when
    // HWBLOCKTABLEENTRY2 is 68, so a complete lookup reads three variables.
    static constexpr VariableDef gated{.name = "TOTSUM", .unit = {.rule = &kGatedUnits}, .type = {.code = kFloat}};
    struct Case {
        const VariableDef* row;
        std::vector<std::pair<const char*, Var>> values;
        const char* text;
        int resolves;  // gate, selector and unit variable: once each
        int emptyTexts;
    };
    // An unknown code, such as 99, still costs the read of the unit variable and ends with the
    // empty text. A selector without a case, such as 3, ends after one read. Selector 0 does have
    // a case, with no table, and that writes the empty text a second time.
    const Case cases[] = {
        {&byTable, {{"SYSUNITMASS", Var::i2(1)}}, "|en|kg", 1, 1},
        {&byTable, {{"SYSUNITMASS", Var::ui1(2)}}, "|en|t", 1, 1},
        {&byTable, {{"SYSUNITMASS", Var::r8(2.0)}}, "|en|t", 1, 1},
        {&byTable, {{"SYSUNITMASS", Var::i2(99)}}, "", 1, 1},
        {&byTable, {{"SYSUNITMASS", Var::null()}}, "", 1, 1},
        {&byTable, {}, "|en|g", 1, 1},  // empty counts as 0
        {&byRule, {{"TOTASSIGN", Var::i2(2)}, {"SYSUNITVOL", Var::i2(1)}}, "|en|dm3", 2, 1},
        {&byRule, {{"TOTASSIGN", Var::i2(1)}, {"SYSUNITMASS", Var::i2(99)}}, "", 2, 1},
        {&byRule, {{"TOTASSIGN", Var::i2(3)}, {"SYSUNITMASS", Var::i2(1)}}, "", 1, 1},
        {&byRule, {{"TOTASSIGN", Var::i2(0)}, {"SYSUNITMASS", Var::i2(1)}}, "", 1, 2},  // the empty text again
        {&byRule, {{"TOTASSIGN", Var::null()}}, "", 1, 1},
        {&gated,
         {{"HWBLOCKTABLEENTRY2", Var::i2(68)}, {"FREQOUTPASSIGN", Var::i2(2)}, {"SYSUNITMASSFLOW", Var::i2(6)}},
         "|en|kg/h",
         3,
         1},
        {&gated,
         {{"HWBLOCKTABLEENTRY2", Var::i2(0)}, {"FREQOUTPASSIGN", Var::i2(2)}, {"SYSUNITMASSFLOW", Var::i2(6)}},
         "",
         1,
         1},  // a failed gate reads nothing more
    };
    for (const Case& c : cases) {
        Loaded d;
        for (auto& [name, v] : c.values) d.set(name, v);
        // All three rows use the name TOTSUM, which differs from the variables being read, so each
        // ResolveVariable line can be put down to the unit.
        Direct run(d, *c.row);
        std::vector<std::string> lines = run.lines(c.row->name);
        SCOPED_TRACE(std::string(c.row->name) + " -> " + c.text);
        EXPECT_EQ(run.exported()["unit_text"], c.text);
        EXPECT_EQ(countOf(lines, ".put_UnitText(\"\")"), c.emptyTexts);
        // The second pattern also matches the lines with the empty text. The total is therefore
        // the number of empty texts plus one if a real unit text was written.
        EXPECT_EQ(countOf(lines, ".put_UnitText("), c.emptyTexts + (*c.text ? 1 : 0));
        EXPECT_EQ(countOf(lines, ".ResolveVariable("), c.resolves);
    }
}

TEST(VariableEngine, RangeBoundScaledFromAnotherVariable) {
    // Both bounds are factors on the current value of MEASVARDENSITY: 1000 gives 1000 * 0.9 = 900
    // and 1000 * 1.1 = 1100. Empty counts as 0 and puts both bounds at 0, whereas null makes the
    // bound null.
    static constexpr VariableDef row{
        .name = "PROCPARADENSITYSETVAL",
        .type = {.code = kFloat, .min = scaled("MEASVARDENSITY", 0.9), .max = scaled("MEASVARDENSITY", 1.1)}};
    for (auto [density, min, max] : std::vector<std::tuple<Var, json, json>>{{Var::r8(1000.0), 900.0, 1100.0},
                                                                             {Var::r4(2.0f), 1.8, 2.2},
                                                                             {Var(), 0.0, 0.0},
                                                                             {Var::null(), nullptr, nullptr}}) {
        Loaded d{{"MEASVARDENSITY", density}, {"PROCPARAEPD", Var::i2(1)}};
        Direct run(d, row);
        json t = run.exported()["type"];
        SCOPED_TRACE(t.dump());
        // A null bound cannot be read as a double, so this case ends before the numeric checks.
        if (min.is_null()) {
            EXPECT_TRUE(t["min"].is_null());
            continue;
        }
        // Compared with a tolerance because the factors have no exact binary form; 2 * 0.9 need
        // not be exactly the literal 1.8.
        EXPECT_NEAR(t["min"].get<double>(), min.get<double>(), 1e-9);
        EXPECT_NEAR(t["max"].get<double>(), max.get<double>(), 1e-9);
        // read once for each bound (the variable is always valid)
        EXPECT_EQ(countOf(run.lines(row.name), ".ResolveVariable("), 2);
    }
}

TEST(VariableEngine, WriteOnlyWhileTheLockStateAllowsIt) {
    static constexpr VariableDef admin{.name = "TOTSUM",
                                       .classes = {kClass2, kDynamic},
                                       .handling = Handling::ReadWrite,
                                       .writable = administrator,
                                       .type = {.code = kFloat}};
    // Same shape as the row above with the wider condition, which lets both be checked against the
    // same lock state: at 2 this one is writable and the other is not.
    static constexpr VariableDef service{.name = "TOTSUMINVENT",
                                         .classes = {kClass2, kDynamic},
                                         .handling = Handling::ReadWrite,
                                         .writable = serviceOrAdministrator,
                                         .type = {.code = kFloat}};
    struct Case {
        Var state;
        bool adminWrites, serviceWrites;
    };
    // The comparison is by number and not by type, so a real 3.0 grants the same as the integer 3.
    // Empty and null grant nothing.
    const Case cases[] = {{Var::i2(0), false, false}, {Var::i2(1), false, false}, {Var::i2(2), false, true},
                          {Var::i2(3), true, true},   {Var::r8(3.0), true, true}, {Var(), false, false},
                          {Var::null(), false, false}};
    for (const Case& c : cases) {
        Loaded d{{"HMISTATELOCKING", c.state}};
        SCOPED_TRACE(ref::fmtArg(c.state.raw()));
        // Read stays set in each case; only Write depends on the lock state.
        EXPECT_EQ(Direct(d, admin).exported()["handling"], (json{{"read", true}, {"write", c.adminWrites}}));
        EXPECT_EQ(Direct(d, service).exported()["handling"], (json{{"read", true}, {"write", c.serviceWrites}}));
    }
}

TEST(VariableEngine, TextsPassUnchanged) {
    static constexpr VariableDef emptyVariant{
        .name = "HMIACCESSCODE", .label = "|en|ACCESS CODE", .unit = {.constant = "|en|"}, .type = {.code = kFloat}};
    // Neither the label nor the row text starts with a language marker. Both must arrive as they
    // are, without "|en|" being put in front.
    static constexpr VariableDef noMarker{
        .name = "__ZEB__InterfaceVersion",
        .style = Style::Universal,
        .label = "Interface Version",
        .classes = {kLocal},
        .type = {.code = kEnumerated, .size = 1, .max_enum = 252, .rows = {{252, "unknown"}}}};
    Loaded d;
    Direct a(d, emptyVariant);
    // Has to be done before b is built, since constructing it clears the recorder these lines come
    // from. The constant "|en|" is a marker with no text behind it, and it is passed on as it is
    // instead of being replaced by an empty string.
    EXPECT_EQ(countOf(a.lines("HMIACCESSCODE"), "Variable(HMIACCESSCODE).put_UnitText(\"|en|\")"), 1);
    EXPECT_EQ(a.exported()["unit_text"], "|en|");
    Direct b(d, noMarker);
    EXPECT_EQ(b.exported()["label"], "Interface Version");
    EXPECT_EQ(b.exported()["type"]["enum"][0]["description"], "unknown");
    EXPECT_EQ(d.attrs(kKindVariable, "flow_percent_range")["label"],
              "PV % rnge|fr|% échelle VP|de|PV % Meßspanne|kt|.b.PV %.e.rennzi");
}

TEST(VariableEngine, CopiedRowsFollowWhatTheKernelHoldsNow) {
    struct Case {
        const char* variable;
        const char* table;
        int value;
        const char* key;  // "enum" or "bit_enum"
    };
    const Case cases[] = {{"write_protect", "write_protect_code", 1, "enum"},
                          {"physical_signaling_code", "physical_signaling_codes", 2, "enum"},
                          {"private_label_distributor", "company_identification_code", 100, "enum"},
                          {"device_flags", "flag_assignment", 2, "bit_enum"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        // A fresh kernel for each case, because the test changes a table row in it and the change
        // must not reach the next case.
        Loaded d;
        const char* valueKey = std::string(c.key) == "enum" ? "value" : "mask";
        // Computes the copying variable again on each call, so it sees the state of the table at
        // that moment. It returns a null json when the row is missing, which the checks on its
        // texts then report.
        auto rowOf = [&] {
            json rows = d.attrs(kKindVariable, c.variable)["type"][c.key];
            for (const json& r : rows)
                if (r[valueKey] == c.value) return r;
            return json();
        };
        auto* table = kernelVariable(d.kernel.registered(kKindVariable, c.table));
        ASSERT_NE(table, nullptr);
        // The row that the registered table variable holds, not a copy. Writing to it below
        // therefore changes what later requests read.
        IDDEnumValue* tableRow = table->typeSpec()->row(c.value);
        Text held;
        ck(tableRow->get_Description(held.put()));
        EXPECT_EQ(rowOf()["description"], held.str());

        // The new text exists only in the kernel's table. Finding it in the next result proves
        // that the copying variable does not carry the text in its own definition.
        ck(tableRow->put_Description(str("|en|CHANGED|de|GEÄNDERT")));
        json row = rowOf();
        EXPECT_EQ(row["description"], "|en|CHANGED|de|GEÄNDERT");
        // Rows of write_protect_code and flag_assignment have help texts of their own, yet the
        // copies leave the help empty. Only the description is taken over.
        EXPECT_EQ(row["help"], "");
    }
}

TEST(VariableEngine, TableWithoutTheRowEndsTheRequestKeepingWhatWasWritten) {
    Loaded d;
    auto* table = kernelVariable(d.kernel.registered(kKindVariable, "write_protect_code"));
    // Replaces the table's type with one that has no rows, so the lookup fails at the first row
    // that write_protect wants to copy.
    ck(table->putref_TypeSpec(ref::make<ref::TypeSpec>(d.kernel.context()).get()));
    ref::Outcome o = d.kernel.computeAttrs(kKindVariable, "write_protect");
    EXPECT_TRUE(failed(o.hr));
    // The object is inspected although the request failed. What was written before the failing
    // lookup is still there: the label and the maximum, but not a single row.
    json j = ref::jsonOf(o.object.get());
    EXPECT_EQ(j["label"], "Write protect|fr|Protect en écrit|de|Schreibgeschützt|kt|kakikomikinnsi");
    EXPECT_EQ(j["type"]["max_enum_value"], 253);
    EXPECT_FALSE(j["type"].contains("enum"));
}

// ---- validity ---------------------------------------------------------------------------------

TEST(VariableValidity, RuleKindsWriteValidAsTheyShould) {
    static constexpr VariableDef none{.name = "tag", .style = Style::Universal, .type = {.code = kPackedAscii}};
    static constexpr VariableDef conditional{.name = "HMIDISPLAYTYPE", .type = {.code = kFloat}};
    Loaded d{{"HMISTATELOCKING", Var::i2(2)}};
    {
        // The name "tag" belongs to a universal variable. The validity run on it makes no recorded
        // call at all, not even a put_Valid(true).
        Direct r(d, none, true);
        EXPECT_TRUE(d.lines().empty());
    }
    // Runs once from false and once from true, because an unconditional rule has to write true
    // instead of relying on what the object already says.
    for (bool before : {false, true}) {
        Ptr<IUnknown> obj = d.kernel.freshObject(kKindVariable, "HMIDAMPING");
        kernelVariable(obj)->setValid(before);
        d.kernel.recorder().clear();
        Loaded::Handed h = d.handed(obj.get());
        writeValidity(shell::Call{h.kernel.get(), h.host.get(), h.obj.get(), "HMIDAMPING"});
        EXPECT_EQ(d.lines(), std::vector<std::string>{"Variable(HMIDAMPING).put_Valid(true)"});
    }
    Direct c(d, conditional, true);
    Script s("HMIDISPLAYTYPE");
    // The validity request on its own writes true only once before the comparison. The attribute
    // request has a second put_Valid(true) in front of it, as the order tests show.
    s.on("put_Valid(true)").read("HMISTATELOCKING", "I2:2").on("put_Valid(false)");
    EXPECT_EQ(c.lines("HMIDISPLAYTYPE"), s.lines());
}

TEST(VariableValidity, AttributesAndValidityLeaveTheSameValid) {
    // Goes by a name whose registered rule needs two variables: CURROUTPASSIGN must be set to
    // something other than 0 and the lock state must be 3.
    static constexpr VariableDef row{.name = "CURROUTPMEASURINGMODE",
                                     .classes = {kClass2},
                                     .handling = Handling::ReadWrite,
                                     .type = {.code = kEnumerated, .size = 1, .max_enum = 1, .rows = {{0, "|en|OFF"}}}};
    // The sixteen combinations include empty and null on both sides. Each is run through both
    // requests, so the two cannot drift apart unnoticed.
    for (Var assign : {Var::i2(0), Var::i2(2), Var(), Var::null()})
        for (Var state : {Var::i2(2), Var::i2(3), Var(), Var::null()}) {
            Loaded d{{"CURROUTPASSIGN", assign}, {"HMISTATELOCKING", state}};
            // Spelled out separately from the engine's own comparisons: a value without a number
            // counts as 0 for the assignment and does not equal 3 for the lock state.
            bool expected = assign.number().value_or(0) != 0 && state.number() == 3.0;
            Direct attrs(d, row);
            EXPECT_EQ(countOf(d.lines(), ".ResolveVariable("), 2);  // both sides, no short cut
            Direct validity(d, row, true);
            // Building the second Direct has cleared the recorder, so this count covers the
            // validity run alone and does not add to the one above.
            EXPECT_EQ(countOf(d.lines(), ".ResolveVariable("), 2);
            EXPECT_EQ(kernelVariable(attrs.obj)->validNow(), expected);
            EXPECT_EQ(kernelVariable(validity.obj)->validNow(), expected);
        }
}

TEST(VariableValidity, UnresolvableVariableFailsAndValidStaysTrue) {
    Loaded d;
    Ptr<IUnknown> obj = d.kernel.freshObject(kKindVariable, "SUPERVISIONSIMVAL");
    // Starts from false so that the final true can only come from applyRule, which writes true
    // before it evaluates the rule.
    kernelVariable(obj)->setValid(false);
    Reader reader(d.kernel.kernel());
    // The exception leaves applyRule before a result is written. The true from the beginning
    // stays, so a rule that cannot be evaluated does not hide the variable.
    EXPECT_THROW(applyRule(Ptr<IUnknown>(obj).as<IDDVariable>().get(), unknownVariable, reader), ComError);
    EXPECT_TRUE(kernelVariable(obj)->validNow());
}

TEST(VariableValidity, ComparisonsReadTheValueAnewAndTreatEmptyAndNull) {
    enum Op { Eq, Ne, Ge, Le };
    struct Case {
        Var value;
        Op op;
        std::int16_t constant;
        bool holds;
    };
    // Empty takes part as the number 0, so it equals 0 and is at least 0. Null holds in none of
    // the comparisons, not even Ne. A text is not converted: "3" does not equal 3, while the
    // number types compare by value.
    const Case cases[] = {
        {Var::i2(3), Eq, 3, true},     {Var::ui1(3), Eq, 3, true},    {Var::i4(3), Eq, 3, true},
        {Var::r8(3.0), Eq, 3, true},   {Var::r4(3.5f), Eq, 3, false}, {Var(), Eq, 0, true},
        {Var(), Eq, 3, false},         {Var::null(), Eq, 0, false},   {Var::text("3"), Eq, 3, false},
        {Var::i2(4), Ne, 0, true},     {Var(), Ne, 0, false},         {Var::null(), Ne, 0, false},
        {Var::i2(6), Ge, 6, true},     {Var::i2(5), Ge, 6, false},    {Var(), Ge, 0, true},
        {Var::null(), Ge, 0, false},   {Var::i2(17), Le, 17, true},   {Var::i2(18), Le, 17, false},
        {Var::r8(16.5), Le, 17, true}, {Var(), Le, 0, true},          {Var::null(), Le, 17, false},
    };
    for (const Case& c : cases) {
        Loaded d{{"STATERELOUTPASSIGN", c.value}};
        Ptr<IDDKernel> k = d.kernel.useLayer().wrap(d.kernel.kernel());  // as handed to the component
        // The reader works on a raw pointer, so the wrapped kernel in the line above has to stay
        // in scope for as long as the reader is used.
        Reader r(k.get());
        Var v = c.op == Eq   ? r.eq("STATERELOUTPASSIGN", c.constant)
                : c.op == Ne ? r.ne("STATERELOUTPASSIGN", c.constant)
                : c.op == Ge ? r.ge("STATERELOUTPASSIGN", c.constant)
                             : r.le("STATERELOUTPASSIGN", c.constant);
        EXPECT_EQ(holds(v), c.holds) << ref::fmtArg(c.value.raw()) << " op " << c.op << " " << c.constant;
        // The pattern includes the name, so this checks both that the right variable was resolved
        // and that it was resolved once for one comparison.
        EXPECT_EQ(countOf(d.lines(), ".ResolveVariable(ItemRef(STATERELOUTPASSIGN,0))"), 1);
    }

    // Null combined: Or with a true side holds, And never does.
    Loaded d{{"STATERELOUTPASSIGN", Var::null()}, {"HMISTATELOCKING", Var::i2(3)}};
    Ptr<IDDKernel> k = d.kernel.useLayer().wrap(d.kernel.kernel());  // as handed to the component
    Reader r(k.get());
    // The null comparison on the left does not spoil a true one on the right. With the right side
    // false in the next line, null and false together do not hold.
    EXPECT_TRUE(holds(any(AnyOf() << r.eq("STATERELOUTPASSIGN", 1) << r.eq("HMISTATELOCKING", 3))));
    EXPECT_FALSE(holds(any(AnyOf() << r.eq("STATERELOUTPASSIGN", 1) << r.eq("HMISTATELOCKING", 2))));
    // With null on one side the And does not hold, although the other side is true and the null
    // side is an inequality.
    EXPECT_FALSE(holds(all(AllOf() << r.eq("HMISTATELOCKING", 3) << r.ne("STATERELOUTPASSIGN", 1))));
    // The range rule of the relay output: 6 to 17 inclusive, the variable read twice.
    for (auto [value, inside] : std::vector<std::pair<int, bool>>{{5, false}, {6, true}, {17, true}, {18, false}}) {
        d.set("STATERELOUTPASSIGN", Var::i2(static_cast<std::int16_t>(value)));
        // Clears the reads of the previous value so that the count below covers one evaluation.
        d.kernel.recorder().clear();
        EXPECT_EQ(holds(all(AllOf() << r.ge("STATERELOUTPASSIGN", 6) << r.le("STATERELOUTPASSIGN", 17))), inside)
            << value;
        // Two resolutions are expected for 5 as well, where the first comparison already fails:
        // the second one is evaluated all the same.
        EXPECT_EQ(countOf(d.lines(), ".ResolveVariable("), 2);
    }
}

// ---- the 50 registered variables ---------------------------------------------------------------

TEST(UniversalVariables, NeverTouchValidAndHaveNoValidityRule) {
    Loaded d;
    for (const std::string& name : fiftyNames()) {
        SCOPED_TRACE(name);
        // The variable has an entry in the validity table, since the pointer from find is used
        // without a check, but that entry has no function to run.
        EXPECT_EQ(shell::table(shell::Aspect::VarValidity).find(name)->run, nullptr);
        for (bool before : {false, true}) {
            Ptr<IUnknown> obj = d.kernel.freshObject(kKindVariable, name);
            // The value is put on the object before the request and compared afterwards. With both
            // starting values tried, a write of either true or false would be noticed.
            kernelVariable(obj)->setValid(before);
            d.kernel.recorder().clear();
            EXPECT_EQ(d.kernel.computeAttrs(kKindVariable, name, obj).hr, S_OK);
            ref::Outcome v = d.kernel.computeVarValidity(name, obj);
            EXPECT_EQ(v.hr, S_OK);
            EXPECT_EQ(v.valid != kFalse, before);
            EXPECT_EQ(countOf(d.lines(), ".put_Valid("), 0);
            // Setting the value through setValid does not put it into the export; "valid" would
            // appear there if one of the two requests had written it.
            EXPECT_FALSE(ref::jsonOf(obj.get()).contains("valid"));
        }
    }
}

TEST(UniversalVariables, ClassesHandlingAndTypeOrder) {
    struct Row {
        std::string name;
        std::vector<int> classes;  // in setting order
        const char* handling;      // "" untouched, "R", "W"
        int code, size;            // size -1: not set
    };
    // The classes are in the order in which they are set, which is not ascending for some rows:
    // flow_percent_range sets 9 before 2. Comparing with the exported classes would not show this.
    std::vector<Row> rows = {
        {"company_identification_code", {12}, "", 4, 1},
        {"write_protect_code", {12}, "", 4, 1},
        {"flag_assignment", {12}, "", 4, 1},
        {"physical_signaling_codes", {12}, "", 4, 1},
        {"transfer_function", {4}, "R", 4, 1},
        {"flow_percent_range", {9, 2}, "", 0, -1},
        {"response_code", {7, 10}, "", 4, 1},
        {"comm_status", {7, 9, 10}, "", 5, 1},
        {"device_status", {7, 9, 10}, "R", 5, 1},
        {"manufacturer_id", {7}, "R", 4, 1},
        {"device_type", {7}, "R", 4, 1},
        {"request_preambles", {7}, "R", 3, 1},
        {"universal_revision", {7}, "R", 3, 1},
        {"transmitter_revision", {7}, "R", 3, 1},
        {"software_revision", {8}, "R", 3, 1},
        {"hardware_revision", {8}, "R", 3, 1},
        {"physical_signaling_code", {8}, "R", 4, 1},
        {"device_flags", {7}, "R", 5, 1},
        {"device_id", {7}, "R", 3, 3},
        {"polling_address", {7}, "W", 3, 1},
        {"tag", {8}, "", 8, 8},
        {"message", {8}, "", 8, 32},
        {"descriptor", {8}, "", 8, 16},
        {"date", {8}, "", 11, 3},
        {"write_protect", {8}, "R", 4, 1},
        {"private_label_distributor", {8}, "R", 4, 1},
        {"final_assembly_number", {8}, "", 3, 3},
    };
    for (int i = 0; i <= 22; ++i) rows.push_back({"xmtr_specific_status_" + std::to_string(i), {8, 10, 9}, "R", 5, 1});
    // Keeps this table in step with fiftyNames, so a variable added to only one of the two lists
    // is noticed.
    ASSERT_EQ(rows.size(), fiftyNames().size());

    Loaded d;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> lines = request(d, row.name);
        std::vector<std::string> classLines, handlingLines, typeLines;
        // Splits one record into three streams. Each is then checked for its own order, while the
        // order between the streams is left to the tests above.
        for (const std::string& l : lines) {
            if (l.rfind("Classes#1.", 0) == 0) classLines.push_back(l);
            if (l.find(".put_Handling(") != std::string::npos) handlingLines.push_back(l);
            if (l.rfind("TypeSpec#1.", 0) == 0) typeLines.push_back(l);
        }
        std::vector<std::string> expected;
        // The clearing of flags 0 to 12 belongs to the expectation even where a single class is
        // set, so a row that skipped it would fail.
        for (int f = 0; f <= 12; ++f) expected.push_back("Classes#1.put_Flag(" + std::to_string(f) + ", false)");
        for (int f : row.classes) expected.push_back("Classes#1.put_Flag(" + std::to_string(f) + ", true)");
        EXPECT_EQ(classLines, expected);

        std::string v = "Variable(" + row.name + ").put_Handling(";
        std::vector<std::string> handling;
        // An empty entry expects no handling call whatsoever, so the kernel's default stays.
        // Otherwise both flags are cleared and a single one is set: 1 for "R", 0 for "W".
        if (*row.handling)
            handling = {v + "0, false)", v + "1, false)", v + (row.handling[0] == 'R' ? "1" : "0") + ", true)"};
        EXPECT_EQ(handlingLines, handling);

        ASSERT_FALSE(typeLines.empty());
        EXPECT_EQ(typeLines[0], "TypeSpec#1.put_TypeCode(" + std::to_string(row.code) + ")");
        if (row.size >= 0) {
            // at() instead of [] because only the first type line has been checked to exist; a
            // missing second line throws and ends the test.
            EXPECT_EQ(typeLines.at(1), "TypeSpec#1.put_Size(" + std::to_string(row.size) + ")");
        }
        EXPECT_EQ(countOf(lines, ".put_Size("), row.size >= 0 ? 1 : 0);
        // For code 4 the third call is the maximum value, for code 5 the maximum mask. Both come
        // before any row is added.
        if (row.code == 4 || row.code == 5) {
            EXPECT_NE(typeLines.at(2).find(row.code == 4 ? ".put_MaxEnumValue(" : ".put_MaxBitMask("),
                      std::string::npos);
            EXPECT_EQ(countOf(lines, "putref_TypeSpec"), 0);
        }
        EXPECT_EQ(countOf(lines, "putref_TypeSpec"), row.code == 0 ? 1 : 0);  // only the Float installs a fresh type
    }
}

TEST(UniversalVariables, DoNotDependOnOtherValues) {
    Loaded plain;
    // Sets variables that device rows react to, and also some of the fifty themselves, such as
    // write_protect and polling_address. The exported attributes must be the same as in a kernel
    // without these values.
    Loaded busy{{"HMISTATELOCKING", Var::i2(3)},  {"CURROUTPASSIGN", Var::i2(5)}, {"write_protect", Var::i2(1)},
                {"device_status", Var::i2(0x40)}, {"TOTASSIGN", Var::i2(2)},      {"polling_address", Var::null()}};
    for (const std::string& name : fiftyNames())
        EXPECT_EQ(plain.attrs(kKindVariable, name), busy.attrs(kKindVariable, name)) << name;
}

TEST(UniversalVariables, SpotValues) {
    Loaded d;
    auto a = [&](const char* name) { return d.attrs(kKindVariable, name); };
    struct Check {
        const char* name;
        // A JSON pointer into the exported attributes, so a check can address a single number, one
        // row or a whole type. at() throws if the path does not exist.
        const char* pointer;
        json expected;
    };
    const Check checks[] = {
        {"tag", "/label", "|en|TAG NAME|de|MESSSTELLENBEZNG|fr|NOM REPERE|it|NOME TAG"},
        {"descriptor", "/label", "|en|TAG DESCRIPTION|de|MESSST.BESCHREIB|fr|DESCRIPTION REP.|it|DESCRIZIONE TAG"},
        {"message", "/label", "Message|fr|Message|de|Nachricht|kt|meltuse-zi"},
        {"device_id", "/label", "Dev id|fr|Id instrument|de|Gerätebezeichnung|kt|debaisu .b.ID.e."},
        {"device_status", "/label", "Device status|de|Gerätestatus"},
        {"final_assembly_number", "/label", "Final asmbly num|fr|Numéro ens final|de|Werknummer|kt|seizoubanngou"},
        {"physical_signaling_code", "/label",
         "Physicl signl code|fr|Code signal phys|de|Code phys.Sign.|kt|fwizikaru sigunaru ko-do"},
        {"flow_percent_range", "/unit_text", "%|kt|%"},
        {"flow_percent_range", "/type",
         json::parse(R"({"code":0,"scaling_factor":1,"display_format":".2f","edit_format":".2f",
                         "arithmetic_option":0,"fresh":true})")},
        {"request_preambles", "/type",
         json::parse(R"({"code":3,"size":1,"scaling_factor":1,"display_format":"%G","edit_format":"%G",
                         "arithmetic_option":0,"min":2,"max":20,"fresh":false})")},
        {"polling_address", "/handling", json::parse(R"({"read":false,"write":true})")},
        {"polling_address", "/type/max", 15},
        {"universal_revision", "/type/max", 253},
        {"software_revision", "/type/max", 253},
        {"transmitter_revision", "/type/min", 4},
        {"transmitter_revision", "/type/max", 5},
        {"final_assembly_number", "/type/max", 16777215},
        {"date", "/type", json::parse(R"({"code":11,"size":3,"fresh":false})")},
        {"manufacturer_id", "/type/enum",
         json::parse(R"([{"value":126,"description":"Tervald|kt|.b.Tervald.e.","help":""}])")},
        {"manufacturer_id", "/type/max_enum_value", 126},
        {"device_type", "/type/enum", json::parse(R"([{"value":42,"description":"|en|VELQOR40","help":""}])")},
        {"device_type", "/type/max_enum_value", 42},
        {"response_code", "/type/enum",
         json::parse(R"([{"value":0,"description":"Success|fr|Succès|de|Erfolg|kt|seikou","help":""}])")},
        {"response_code", "/type/max_enum_value", 0},
        {"transfer_function", "/type/enum",
         json::parse(R"([{"value":0,"description":"Linear|fr|Linéaire|de|Linear|kt|rinia","help":""},
                         {"value":1,"description":"Sq root|fr|Racine carrée|de|Radiziert|kt|sukuwhea ru-to","help":""},
                         {"value":253,"description":"Spcl|fr|Spécial|de|Sonder|kt|supesyaru","help":""}])")},
        {"write_protect_code", "/type/enum/0/help",
         "Not Write Protected|fr|Non protégé en écriture|de|Nicht schreibgesch.|kt|kakikomikinnsini naltuteimasenn"},
        {"write_protect_code", "/type/enum/1/help",
         "Write Protected|fr|Protégé en écriture|de|Schreibgeschützt|kt|kakikomikinnsi desu"},
        {"flag_assignment", "/type/enum/0/help",
         "Multi Sensor Field Device|fr|Instrument multicapteur|de|Mehrfachsensor Feldgerät|kt|marutisennsa- "
         "fwi-rudodebaisu"},
        {"flag_assignment", "/type/max_enum_value", 4},
        {"physical_signaling_codes", "/type/max_enum_value", 6},
        {"physical_signaling_codes", "/type/enum/3",
         json::parse(R"({"value":3,"description":"RS-232|fr|RS 232|de|RS-232|kt|.b.RS-232.e.",
                         "help":"Standards designation.|fr|Désignation standard.|de|Standard Schnittstelle.|kt|hyouzyunn meisyou"})")},
        {"physical_signaling_codes", "/type/enum/4",
         json::parse(R"({"value":6,"description":"Spcl|fr|Spécial|de|Sonder|kt|supesyaru","help":""})")},
        {"physical_signaling_code", "/type/enum",
         json::parse(
             R"([{"value":0,"description":"Bell 202 current|fr|Courant Bell 202|de|Bell 202 Strom|kt|.b.Bell 202 .e.dennryuu","help":""},
                         {"value":1,"description":"Bell 202 voltage|fr|Tension Bell 202|de|Bell 202 Spannung|kt|.b.Bell 202 .e.dennatu","help":""},
                         {"value":2,"description":"RS-485|fr|RS 485|kt|.b.RS-485.e.","help":""}])")},
        {"physical_signaling_code", "/type/max_enum_value", 2},
        {"comm_status", "/type/max_bit_mask", 64},
        {"comm_status", "/type/bit_enum/1",
         json::parse(
             R"({"mask":8,"description":"Longitudinal parity error|fr|Erreur parité longitudinale|de|Längsparitätsfehler",
                         "help":"","action":null,"classes":null,"status_classes":[0,9],"output_classes":[]})")},
        {"device_status", "/post_read_actions", json::parse(R"([{"name":"header_status_update","kind":4}])")},
        {"device_status", "/type/bit_enum/0/output_classes", json::parse(R"([{"kind":0,"flags":[false,true]}])")},
        {"device_status", "/type/bit_enum/3/output_classes", json::parse(R"([{"kind":2,"flags":[true,false]}])")},
        {"device_status", "/type/bit_enum/6/status_classes", json::parse("[5,15]")},
    };
    for (const Check& c : checks)
        EXPECT_EQ(a(c.name).at(json::json_pointer(c.pointer)), c.expected) << c.name << c.pointer;

    // No label where none is given; no help on the code tables.
    for (const char* name : {"company_identification_code", "write_protect_code", "flag_assignment",
                             "physical_signaling_codes", "response_code", "comm_status"}) {
        json j = a(name);
        EXPECT_FALSE(j.contains("label")) << name;
        // Of these six only response_code and comm_status have a help text; the four code tables
        // have neither label nor help on the variable itself.
        EXPECT_EQ(j.contains("help"), std::string(name) == "response_code" || std::string(name) == "comm_status")
            << name;
    }
    // These variables have a maximum in the checks above and no minimum. The absence has to be
    // tested on its own, since a JSON pointer cannot ask for something that is not there.
    for (const char* name : {"universal_revision", "software_revision", "polling_address", "final_assembly_number"})
        EXPECT_FALSE(a(name)["type"].contains("min")) << name;
    for (const char* name : {"hardware_revision", "device_id"}) {
        json t = a(name)["type"];
        EXPECT_FALSE(t.contains("min") || t.contains("max")) << name;
    }
    // Beyond 16 bits the maximum goes as a 32-bit value.
    request(d, "final_assembly_number");
    // 16777215 is 2^24 - 1, the largest number in the three bytes of this variable, and does not
    // fit a 16-bit integer. The export shows only the number, so the type is taken from the
    // record.
    EXPECT_EQ(countOf(d.lines(), ".put_MaxValue(0, I4:16777215)"), 1);
    request(d, "universal_revision");
    EXPECT_EQ(countOf(d.lines(), ".put_MaxValue(0, I2:253)"), 1);
}

TEST(UniversalVariables, CodeTablesAndTheirCopies) {
    Loaded d;
    json companies = d.attrs(kKindVariable, "company_identification_code")["type"];
    std::vector<int> all;
    // The table is continuous from 1 to 113 and then jumps to 250 to 253. The list is built in
    // that order because the comparison covers the order too.
    for (int v = 1; v <= 113; ++v) all.push_back(v);
    for (int v = 250; v <= 253; ++v) all.push_back(v);
    EXPECT_EQ(valuesOf(companies["enum"], "value"), all);
    EXPECT_EQ(companies["max_enum_value"], 253);
    // Maps a company code to its text, so the copies below can be compared by code; their
    // positions differ once the codes are no longer continuous.
    std::map<int, json> byValue;
    for (const json& r : companies["enum"]) {
        byValue[r["value"].get<int>()] = r["description"];
        EXPECT_EQ(r["help"], "");
    }

    json distributors = d.attrs(kKindVariable, "private_label_distributor")["type"];
    std::vector<int> offered;
    // The distributor list offers only part of the table: 1 to 74, then 100, then the four special
    // codes. After 74 the position no longer leads to the same row in both lists.
    for (int v = 1; v <= 74; ++v) offered.push_back(v);
    for (int v : {100, 250, 251, 252, 253}) offered.push_back(v);
    EXPECT_EQ(valuesOf(distributors["enum"], "value"), offered);
    EXPECT_EQ(distributors["max_enum_value"], 253);
    // A code that the table does not have would look up a null entry and fail the comparison, so
    // this also shows that each copied code exists in the table.
    for (const json& r : distributors["enum"]) EXPECT_EQ(r["description"], byValue[r["value"].get<int>()]);

    // Row 253 reads "Spcl" in every table that has it.
    for (const char* name : {"company_identification_code", "write_protect_code", "transfer_function", "write_protect",
                             "private_label_distributor"}) {
        json rows = d.attrs(kKindVariable, name)["type"]["enum"];
        EXPECT_EQ(rows.back(), (json{{"value", 253}, {"description", kSpcl}, {"help", ""}})) << name;
    }
    EXPECT_EQ(d.attrs(kKindVariable, "write_protect_code")["type"]["enum"].size(), 6u);
}

TEST(UniversalVariables, StatusBytes) {
    Loaded d;
    // Counts the rows of all status bytes together. The expected 180 is 21 bytes with 8 rows each,
    // 168, plus 6 rows for byte 12 and 6 for byte 22.
    int rows = 0;
    for (int i = 0; i <= 22; ++i) {
        std::string name = "xmtr_specific_status_" + std::to_string(i);
        SCOPED_TRACE(name);
        json j = d.attrs(kKindVariable, name);
        EXPECT_EQ(j["label"], "|en|STATUS " + std::to_string(i));
        // The export gives the classes in ascending order, although they are set as 8, 10, 9. The
        // setting order is checked in the test of classes and handling.
        EXPECT_EQ(j["classes"], json::parse("[8,9,10]"));
        EXPECT_EQ(j["handling"], json::parse(R"({"read":true,"write":false})"));
        EXPECT_FALSE(j.contains("unit_text"));
        if (i <= 16) {
            // The number in the help text is not the variable's number. Variables 0 to 5 say 1 to
            // 6, and variables 6 to 16 say 15 to 25, so 6 gives 6 + 9 = 15. From 17 on there is no
            // help.
            EXPECT_EQ(j["help"], statusByteHelp(i <= 5 ? i + 1 : i + 9));
        } else {
            EXPECT_FALSE(j.contains("help"));
        }
        const json& t = j["type"];
        EXPECT_EQ(t["code"], 5);
        EXPECT_EQ(t["size"], 1);
        // The maximum is the highest mask in use: byte 22 has no rows for 0x80 and 0x40, so its
        // maximum is 0x20.
        EXPECT_EQ(t["max_bit_mask"], i == 22 ? 32 : 128);
        std::vector<int> masks = valuesOf(t["bit_enum"], "mask");
        // The rows run from the highest bit down, unlike device_status, whose rows go up. Byte 12
        // leaves out 0x08 and 0x04 in the middle, and byte 22 leaves out the two highest.
        std::vector<int> expected;
        if (i == 12)
            expected = {0x80, 0x40, 0x20, 0x10, 0x02, 0x01};
        else if (i == 22)
            expected = {0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
        else
            expected = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
        EXPECT_EQ(masks, expected);
        for (const json& r : t["bit_enum"]) {
            EXPECT_EQ(r["help"], "");
            EXPECT_EQ(r["action"], nullptr);
            EXPECT_EQ(r["classes"], nullptr);
            EXPECT_EQ(r["output_classes"], json::array());
            EXPECT_FALSE(r["status_classes"].empty());
            EXPECT_EQ(r["description"].get<std::string>().rfind("|en|", 0), 0u);
            ++rows;
        }
    }
    EXPECT_EQ(rows, 180);

    struct Row {
        // The index is the position in the row list, not a bit number. In byte 12, index 4 is the
        // row with mask 0x02, because two masks before it are missing.
        int byte, index;
        const char* description;
    };
    // Picks rows that are easily mixed up or corrected by mistake: the same text on two rows next
    // to each other, and "EPD FULL?EMPTY" beside "EPD FULL=EMPTY".
    for (const Row& r : std::initializer_list<Row>{{0, 0, "|en|COM HW-ROM/RAM"},
                                                   {4, 2, "|en|COMMUNIC I/O"},
                                                   {4, 3, "|en|COMMUNIC I/O"},
                                                   {10, 4, "|en|AMP.FAULT"},
                                                   {10, 6, "|en|AMP.FAULT"},
                                                   {11, 2, "|en|EPD FULL?EMPTY"},
                                                   {11, 3, "|en|EPD FULL=EMPTY"},
                                                   {12, 4, "|en|BATCH TIME"},
                                                   {19, 5, "|en|FLUID INHOM."},
                                                   {21, 0, "|en|WALL THICKNESS CALIBR.RUN CH1 93"},
                                                   {22, 2, "|en|2ND MODULE NO APP."}}) {
        json rowJson = d.attrs(kKindVariable, "xmtr_specific_status_" + std::to_string(r.byte))["type"]["bit_enum"];
        EXPECT_EQ(rowJson.at(static_cast<std::size_t>(r.index))["description"], r.description)
            << r.byte << "/" << r.index;
    }

    // Status class flags in the listed order.
    using Flags = std::vector<std::vector<int>>;
    // Each inner list is one row, from the highest mask down. The order inside a list is the order
    // of the calls, so {7, 2, 9} and {2, 7} are kept apart from their sorted forms.
    EXPECT_EQ(statusFlagOrder(d, "xmtr_specific_status_9"),
              (Flags{{0}, {0}, {7, 2, 9}, {7, 2, 9}, {7, 2, 9}, {2, 7}, {7, 9}, {7, 9}}));
    EXPECT_EQ(statusFlagOrder(d, "xmtr_specific_status_18"),
              (Flags{{1, 7}, {1, 7}, {7, 9}, {7, 9}, {7, 9}, {7, 9}, {7, 9}, {7, 9}}));
    EXPECT_EQ(statusFlagOrder(d, "xmtr_specific_status_0"), (Flags{{0}, {1}, {0}, {1}, {0}, {1}, {0}, {0}}));
    // Six lists, because this byte has six rows. The first belongs to mask 0x20.
    EXPECT_EQ(statusFlagOrder(d, "xmtr_specific_status_22"), (Flags{{7, 9}, {7, 9}, {7}, {6, 9}, {6, 9}, {7, 9}}));
}
