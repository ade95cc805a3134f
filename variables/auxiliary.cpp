// The generator's helper variables: flags that the symmetry and assignment
// methods compute, placeholders for reply fields that the device fills but
// does not use, the hardware block entries that tell which modules are
// fitted (68 in entry 2: pulse/frequency output, 72 in entry 3: status
// output, 76 in entry 4: status input), the index variables of the array
// commands, the header status, and the reserved settings that the kernel
// itself reads (names beginning with __ZEB__).
//
// All but service1 and ALARMSELECTCODEDUMMY leave Valid to the kernel.
#include "variables/blocks.h"
#include "variables/reader.h"

namespace zeb::vars {
namespace {

constexpr const char* kNoRefresh = "No Refresh|de|keine Aktualisierung";
constexpr const char* kDeviceStatus = "Device status|de|Gerätestatus";

// Six lines joined by CR LF, the English three before "|de|", the German three after.
constexpr const char* kRefreshOnConnectHelp =
    "Sets the behavior for the connect.\r\n"
    "If refresh is switched off, data that was loaded from the device in a previous session is not loaded from "
    "the device again. Update of the data is then dependend only from the refresh intervalls.\r\n"
    "If refresh is switched on, all data will be loaded from the device."
    "|de|Legt das Verhalten während eines Verbindungsaufbaus fest.\r\n"
    "Wird die Aktualisierung ausgeschaltet, werden die zuletzt gelesenen Daten weiter verwendet. Die "
    "Aktualiserung der Daten ist dann abhängig von der Einstellung der Aktualisierungsintervalle.\r\n"
    "Wird die Aktualisierung eingeschaltet, werden alle benötigten Daten direkt vom Gerät neu geladen.";

// The header status is writable while the last communication failed. After
// a good one the header state decides: 0 (system OK) makes it readable,
// anything else writable, one flag each, so that the kernel reads the
// device's status again only while it reports an error.
HandlingFlags headerStatusHandling(Reader& r) {
    if (holds(r.ne("__ZEB__LASTCOMMUNICATIONSTATUS", 0))) return {true, true};
    bool ok = holds(r.eq("header_state", 0));
    return {ok, !ok};
}

constexpr VariableDef kAuxiliary[] = {
    {.name = "service1",
     .classes = {kLocal},
     .handling = Handling::Read,
     .type = {.code = kFloat, .display = ".4f"}},
    {.name = "is_CurrSymmetry",
     .style = Style::Universal,
     .label = "|en|is_CurrSymmetry",
     .classes = {kLocal},
     .type = {.code = kUnsigned, .size = 1}},
    {.name = "is_FreqSymmetry",
     .style = Style::Universal,
     .label = "|en|is_FreqSymmetry",
     .classes = {kLocal},
     .type = {.code = kUnsigned, .size = 1}},
    {.name = "is_RelSymmetry",
     .style = Style::Universal,
     .label = "|en|is_RelSymmetry",
     .classes = {kLocal},
     .type = {.code = kUnsigned, .size = 1}},
    {.name = "is_PulseAssign",
     .style = Style::Universal,
     .label = "|en|is_PulseAssign",
     .classes = {kLocal},
     .type = {.code = kUnsigned, .size = 1}},
    {.name = "is_FreqAssign",
     .style = Style::Universal,
     .label = "|en|is_FreqAssign",
     .classes = {kLocal},
     .type = {.code = kUnsigned, .size = 1}},
    // The device's own set of the standard rows, English only.
    {.name = "ALARMSELECTCODEDUMMY",
     .label = "|en|ALARM SELECT CODE (dummy)",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 253,
              .rows = {{0, "|en|HIGH"},
                       {1, "|en|LOW"},
                       {239, "|en|HOLD LAST OUTPUT"},
                       {250, "|en|NOT USED"},
                       {251, "|en|NONE"},
                       {252, "|en|UNKNOWN"},
                       {253, "|en|SPECIAL"}}}},
    {.name = "LOWERRANGEVALDUMMY",
     .style = Style::Universal,
     .label = "|en|LOW RANGE VALUE (dummy)",
     .classes = {kClass8},
     .handling = Handling::Read,
     .type = {.code = kFloat}},
    {.name = "UPPERRANGEVALDUMMY",
     .style = Style::Universal,
     .label = "|en|UP RANGE VALUE (dummy)",
     .classes = {kClass8},
     .handling = Handling::Read,
     .type = {.code = kFloat}},
    {.name = "HWBLOCKTABLEENTRY2",
     .style = Style::Universal,
     .label = "|en|HWBlockTableEntry2",
     .classes = {kClass8},
     .handling = Handling::Read,
     .type = {.code = kInteger, .size = 1}},
    {.name = "HWBLOCKTABLEENTRY3",
     .style = Style::Universal,
     .label = "|en|HWBlockTableEntry3",
     .classes = {kClass8},
     .handling = Handling::Read,
     .type = {.code = kInteger, .size = 1}},
    {.name = "HWBLOCKTABLEENTRY4",
     .style = Style::Universal,
     .label = "|en|HWBlockTableEntry4",
     .classes = {kClass8},
     .handling = Handling::Read,
     .type = {.code = kInteger, .size = 1}},
    {.name = "OFFVALUE",
     .style = Style::Universal,
     .label = "|en|OffValue",
     .classes = {kLocal},
     .handling = Handling::Read,
     .type = {.code = kFloat}},
    {.name = "varSubIdx",
     .style = Style::Universal,
     .label = "|en|Subindex",
     .classes = {kLocal},
     .type = {.code = kInteger, .size = 1}},
    {.name = "varIdx11", .style = Style::Universal, .label = "|en|Index 11", .classes = {kLocal},
     .type = {.code = kIndex, .size = 2, .indexed_array = "arrVarParams1SubIdx1"}},
    {.name = "varIdx12", .style = Style::Universal, .label = "|en|Index 12", .classes = {kLocal},
     .type = {.code = kIndex, .size = 2, .indexed_array = "arrVarParams1SubIdx2"}},
    {.name = "varIdx13", .style = Style::Universal, .label = "|en|Index 13", .classes = {kLocal},
     .type = {.code = kIndex, .size = 2, .indexed_array = "arrVarParams1SubIdx3"}},
    {.name = "varIdx14", .style = Style::Universal, .label = "|en|Index 14", .classes = {kLocal},
     .type = {.code = kIndex, .size = 2, .indexed_array = "arrVarParams1SubIdx4"}},
    {.name = "varIdx21", .style = Style::Universal, .label = "|en|Index 21", .classes = {kLocal},
     .type = {.code = kIndex, .size = 2, .indexed_array = "arrVarParams2SubIdx1"}},
    {.name = "dummy_unit",
     .style = Style::Universal,
     .label = "|en|Dummy unit",
     .classes = {kLocal},
     .type = {.code = kEnumerated, .size = 1, .max_enum = 251, .rows = {{251, "|en|None"}}}},
    // Rows in the order the kernel shows them, not by value.
    {.name = "__ZEB__InterfaceVersion",
     .style = Style::Universal,
     .label = "Interface Version",
     .classes = {kLocal},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 252,
              .rows = {{252, "unknown"}, {0, "PACTware IDL"}, {1, "FDT 1.2"}}}},
    // Row 0's German variant ends in a space.
    {.name = "__ZEB__RefreshOnConnect",
     .style = Style::Universal,
     .label = "Refresh on Connect|de|Aktualisierung beim Verbindungsaufbau",
     .help = kRefreshOnConnectHelp,
     .classes = {kLocal},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 1,
              .rows = {{1, "Refresh Data Set|de|Datensatz Aktualisieren"},
                       {0, "No Refresh|de|keine Aktualisierung "}}}},
    // Seconds; the only two-byte enumeration of the description.
    {.name = "__ZEB__StaticAvailTime",
     .style = Style::Universal,
     .label = "Static Parameter Refresh|de|Aktualisierung statischer Parameter",
     .help = "timer interval for refresh of static parameters|de|Zeitintervall für die Aktualisierung statischer "
             "Parameter",
     .classes = {kLocal},
     .type = {.code = kEnumerated,
              .size = 2,
              .max_enum = 3600,
              .rows = {{0, kNoRefresh},
                       {120, "after 2 min|de|nach 2 Min."},
                       {300, "after 5 min|de|nach 5 Min."},
                       {600, "after 10 min|de|nach 10 Min."},
                       {1200, "after 20 min|de|nach 20 Min."},
                       {1800, "after 30 min|de|nach 30 Min."},
                       {3600, "after 60 min|de|nach 60 Min."}}}},
    {.name = "__ZEB__DynAvailTime",
     .style = Style::Universal,
     .label = "Dynamic Parameter Refresh|de|Aktualisierung dynamischer Parameter",
     .help = "timer interval for refresh of dynamic parameters|de|Zeitintervall für die Aktualisierung "
             "dynamischer Parameter",
     .classes = {kLocal},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 60,
              .rows = {{0, kNoRefresh},
                       {5, "after 5 sec|de|nach 5 Sek."},
                       {10, "after 10 sec|de|nach 10 Sek."},
                       {20, "after 20 sec|de|nach 20 Sek."},
                       {30, "after 30 sec|de|nach 30 Sek."},
                       {60, "after 60 sec|de|nach 60 Sek."}}}},
    {.name = "__ZEB__LASTCOMMUNICATIONSTATUS",
     .style = Style::Universal,
     .label = "Last Communication Status",
     .classes = {kLocal},
     .type = {.code = kInteger, .size = 1}},
    {.name = "header_state",
     .style = Style::Universal,
     .label = kDeviceStatus,
     .classes = {kLocal},
     .type = {.code = kInteger, .size = 1}},
    {.name = "header_status",
     .style = Style::Universal,
     .label = kDeviceStatus,
     .classes = {kLocal},
     .handling = Handling::ByRule,
     .handling_rule = headerStatusHandling,
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 1,
              .rows = {{0, "System OK"}, {1, "Errors, see menu Diagnosis|de|Fehler, siehe Menü Diagnose"}}}},
    {.name = "__ZEB__PatchRev",
     .style = Style::Universal,
     .label = "Patch Rev.",
     .classes = {kLocal},
     .handling = Handling::Read,
     .type = {.code = kEnumerated, .size = 1, .max_enum = 0, .rows = {{0, "P1"}}}},
};

}  // namespace

ZEB_VARIABLE_BLOCK(auxiliaryVariables, kAuxiliary)

}  // namespace zeb::vars
