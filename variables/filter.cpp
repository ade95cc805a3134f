// The six digital filters of the signal path: one band-pass filter (BP1)
// and five low-pass filters (LP1, LP3 to LP6; there is no LP2), each with
// its bandwidth, characteristic and order. Every user may change them.
#include "variables/blocks.h"

namespace zeb::vars {
namespace {

// The bandwidth is not negative; characteristic and order are codes up to 9999.
constexpr TypeDef kBandwidth{.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = integer(0), .max = real(1E+21)};
// The code is kFloat as for the bandwidth, so a setting is handled as an arithmetic value without
// a list of choices, and only the limits 0 and 9999 bound it. integer() marks the bounds as whole
// numbers, not the value itself. The size keeps its default of 0, so no Size is set.
constexpr TypeDef kSetting{.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = integer(0), .max = integer(9999)};

// Three rows for each filter, in the order bandwidth, characteristic, order. ReadWrite without a
// `writable` condition means that Write follows Read unconditionally. The settings give "|en|" as
// their unit instead of leaving it out, because a text that is not null is still set, while a null
// one causes no call. Packing appends one class flag per row: the first row's classes become the
// range at 0 and those of the last, the eighteenth, the range at 17, both with count 1.
constexpr VariableDef kFilter[] = {
    {.name = "FILTERCORIOLISPARABANDWIDTHBP1", .label = "|en|CUTOFF BP1",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|Hz"}, .type = kBandwidth},
    {.name = "FILTERCORIOLISPARACHARBP1", .label = "|en|CHAR BP 1",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|"}, .type = kSetting},
    {.name = "FILTERCORIOLISPARAORDERBP1", .label = "|en|ORDER BP 1",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|"}, .type = kSetting},
    {.name = "FILTERCORIOLISPARABANDWIDTHLP1", .label = "|en|CUTOFF LP 1",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|Hz"}, .type = kBandwidth},
    {.name = "FILTERCORIOLISPARACHARLP1", .label = "|en|CHAR LP 1",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|"}, .type = kSetting},
    {.name = "FILTERCORIOLISPARAORDERLP1", .label = "|en|ORDER LP 1",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|"}, .type = kSetting},
    {.name = "FILTERCORIOLISPARABANDWIDTHLP3", .label = "|en|CUTOFF LP 3",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|Hz"}, .type = kBandwidth},
    {.name = "FILTERCORIOLISPARACHARLP3", .label = "|en|CHAR LP 3",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|"}, .type = kSetting},
    {.name = "FILTERCORIOLISPARAORDERLP3", .label = "|en|ORDER LP 3",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|"}, .type = kSetting},
    {.name = "FILTERCORIOLISPARABANDWIDTHLP4", .label = "|en|CUTOFF LP 4",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|Hz"}, .type = kBandwidth},
    {.name = "FILTERCORIOLISPARACHARLP4", .label = "|en|CHAR LP 4",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|"}, .type = kSetting},
    {.name = "FILTERCORIOLISPARAORDERLP4", .label = "|en|ORDER LP 4",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|"}, .type = kSetting},
    {.name = "FILTERCORIOLISPARABANDWIDTHLP5", .label = "|en|CUTOFF LP 5",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|Hz"}, .type = kBandwidth},
    {.name = "FILTERCORIOLISPARACHARLP5", .label = "|en|CHAR LP 5",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|"}, .type = kSetting},
    {.name = "FILTERCORIOLISPARAORDERLP5", .label = "|en|ORDER LP 5",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|"}, .type = kSetting},
    {.name = "FILTERCORIOLISPARABANDWIDTHLP6", .label = "|en|CUTOFF LP 6",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|Hz"}, .type = kBandwidth},
    {.name = "FILTERCORIOLISPARACHARLP6", .label = "|en|CHAR LP 6",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|"}, .type = kSetting},
    {.name = "FILTERCORIOLISPARAORDERLP6", .label = "|en|ORDER LP 6",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|"}, .type = kSetting},
};

}  // namespace

// The array must be constexpr, since it is packed during constant evaluation, and must be passed
// by its bare name, which the macro pastes into kFilterPacked, kFilterPositions and others. A row
// name that the registration list lacks, or one used twice, stops the build at the static_assert.
// The call stands outside the unnamed namespace so that other sources can link to
// filterVariables().
ZEB_VARIABLE_BLOCK(filterVariables, kFilter)

}  // namespace zeb::vars
