// Labels, help texts and class flags of the 21 methods, and the one engine
// that fills a method object from a row. Validity handlers leave the method
// as it is.
#include <array>
#include <iterator>
#include <vector>

#include "kernel/calls.h"
#include "methods/model.h"
#include "shell/flags.h"
#include "shell/handlers.h"
#include "shell/name_index.h"
#include "shell/name_lists.h"

namespace zeb::methods {
namespace {

constexpr const char* kSendToDevice = "SEND_TO_DEVICE11";
constexpr const char* kReadFromDevice = "READ_FROM_DEVICE11";

// Holds one text in four languages: the untagged English comes first, then each tag such as |fr|
// opens the next. Adjacent literals join with nothing between them, so a piece that breaks inside
// a sentence must keep its trailing space.
constexpr const char* kTrimHelp =
    "Digital to Analog Trim- Allows the calibration of a selected Analog Output with an external reference at "
    "the operating endpoints of the Analog Output."
    "|fr|Ajustage de sortie analogique- Permet l'étalonnage d'une sortie analogique sélectionnée par rapport à "
    "une référence externe aux limites de la plage de fonctionnement de la sortie analogique."
    "|de|Digital zu Analog Abgleich- ermöglicht die Einstellung eines gewählten Analogausgangs mit einem "
    "Referenznormal an den Endpunkten des analogen Ausgangs."
    "|kt|.b.D/A .e.torimu (dezitaru/anarogu torimu) - opere-thinngu enndopoinntonitaisuru anarogusyuturyokuto "
    "gaibusizikeitono kyaribure-syonnwo okonaimasu.";

// Fields are name, label, help, help_first and class index. A row that stops early takes
// MethodDef's defaults for the rest, as return_to_normal does for its help and classes. A new row
// must go in at the same position here, in the list of method names and in the bodies' table,
// because entries are found by position alone.
constexpr MethodDef kMethods[] = {
    {"return_to_normal",
     "Aborting return to normal|fr|Abandon retour norm|de|Abbruch Rückk. zu normal|kt|no-marumo-doni modosimasu"},
    {"give_update_notice", "Edit Notice",
     "Note to the operator that this information must be sent before further editing.", true},
    {"send_HMIACCESSCODE", kSendToDevice, nullptr, false, 1},
    {"rd_HMIACCESSCODE", kReadFromDevice, nullptr, false, 1},
    {"rd_HMISTATELOCKING", kReadFromDevice, nullptr, false, 1},
    {"SetFloatValToZero", "SetFloatValToZero", nullptr, false, 8},
    {"IsCurrSymmetry", "IsCurrSymmetry", nullptr, false, 8},
    {"IsFreqSymmetry", "IsFreqSymmetry", nullptr, false, 8},
    {"IsRelSymmetry", "IsRelSymmetry", nullptr, false, 8},
    {"IsPulseFreqAssign", "IsPulseFreqAssign", nullptr, false, 8},
    {"send_CURROUTPADJSEL", kSendToDevice, nullptr, false, 1},
    {"TrimmCurrOutp1", "TrimmCurrOutp1", kTrimHelp, false, 8},
    {"send_SYSUNITMASS", kSendToDevice, nullptr, false, 1},
    {"SetTotalizerMassUnit", "SetTotalizerMassUnit", nullptr, false, 8},
    {"send_SYSUNITVOL", kSendToDevice, nullptr, false, 1},
    {"SetTotalizerVolUnit", "SetTotalizerVolUnit", nullptr, false, 8},
    {"send_CURROUTPASSIGN", kSendToDevice, nullptr, false, 1},
    {"SetOpMode", "SetOpMode", nullptr, false, 8},
    {"reset_config_change_flag", "|en|Rst conf chgd flag", nullptr, false, 8},
    {"__ZEB__ResetCCFMethod", "|en|Clear Configuration Changed Flag|de|Löschen des Konfigurationsmerkers",
     "|en|Clear the Configuration Changed Flag of the device. It has to be cleared manually."
     "|de|Zurücksetzen des Konfigurationsmerkers (Configuration Changed Flag). Es muss vom Anwender manuell "
     "zurückgesetzt werden.",
     false, 9},
    {"header_status_update", "Updates header Status", nullptr, false, 0},
};

// Collects the texts in one byte pool, while the rows keep only what pool.add returned for each
// text.
struct Builder {
    packing::Pool pool;
    std::vector<PackedMethod> methods;

    // std::tie yields references to the members, so the result may be used only while this Builder
    // exists.
    constexpr auto lists() const { return std::tie(pool.bytes, methods); }
};
// Rows are appended in kMethods order, which keeps a method's position unchanged in the packed
// table. A null help goes through pool.add like the other texts, and computeAttrs later tests the
// stored result against kNoText.
constexpr Builder build() {
    Builder b;
    for (const MethodDef& m : kMethods)
        b.methods.push_back({b.pool.add(m.name), b.pool.add(m.label), b.pool.add(m.help), m.help_first, m.classes});
    return b;
}
// Vector memory allocated during constant evaluation cannot last into run time, so build is handed
// over as a template argument and its result is frozen at compile time.
constexpr auto kPacked = packing::frozen<build>();
// An item's position in the registration list is its row, here and in the
// bodies' table.
static_assert(shell::inListOrder(shell::lists::kMethods, kMethods, [](const MethodDef& m) { return m.name; }),
              "the methods' rows and the list of method names differ");

// Needs an entry made by attrsEntry, since def is cast to PackedMethod without a check. The row's
// texts are resolved through the table they were packed with.
void computeAttrs(const shell::Call& call, const shell::Entry& entry) {
    const auto& m = *static_cast<const PackedMethod*>(entry.def);
    const MethodTable t = methodTable();
    Ptr<IDDMethod> method = Ptr<IUnknown>(call.obj).as<IDDMethod>();
    // Help is put either before or after the label: give_update_notice has help_first set and gets
    // help first, TrimmCurrOutp1 gets its label first. Without a help text put_Help is not called
    // at all.
    if (m.help != packing::kNoText && m.help_first) ck(method->put_Help(str(t.text(m.help))));
    ck(method->put_Label(str(t.text(m.label))));
    if (m.help != packing::kNoText && !m.help_first) ck(method->put_Help(str(t.text(m.help))));
    // Returning here leaves the class flags uncleared as well as unset.
    if (m.classes == kClassesUntouched) return;
    Ptr<IDDMethodClassFlags> classes;
    ckObj(method->get_Classes(classes.put()), classes, "Classes");
    // Clearing must come before put_Flag, or the flag set below would be cleared again.
    shell::ClearMethodClassFlags(call.kernel, call.model, classes.get());
    // put_Flag takes the index by address, so the value is copied from the const row into a local.
    std::int32_t index = m.classes;
    ck(classes->put_Flag(&index, kTrue));
}

// Every method is valid as the kernel holds it.
void leaveValidity(const shell::Call&, const shell::Entry&) {}

}  // namespace

MethodTable methodTable() { return packing::view<MethodTable>(kPacked); }

// The entry keeps a pointer to the row after the temporary MethodTable is gone, so the rows have
// to live in kPacked. The position is not range-checked here.
shell::Entry attrsEntry(std::size_t position) { return {computeAttrs, &methodTable().methods[position]}; }

shell::Entry validityEntry(std::size_t position) { return {leaveValidity, &methodTable().methods[position]}; }

namespace {
void runBody(const shell::Call& call, const shell::Entry& entry) { (*static_cast<const Body*>(entry.def))(call); }
}  // namespace

// Pairs runBody with a pointer to a Body, the type runBody casts def back to; a method row must
// not be passed to it.
shell::Entry bodyEntry(std::size_t position) { return {runBody, &bodyTable().run[position]}; }

}  // namespace zeb::methods
