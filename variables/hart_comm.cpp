// HART communication: the device and manufacturer identification that the
// device reports, whether the HART protocol is on, and the bus address.
#include "variables/blocks.h"

namespace zeb::vars {
namespace {

// Only the bus address can be written; the other rows get Read alone. Its limits, 0 to 15, fit the
// two-character format without decimals. The umlauts reach the kernel byte for byte, so the
// encoding of this source matters.
constexpr VariableDef kHartComm[] = {
    {.name = "COMMHARTDEVICEID",
     .label = "|en|DEVICE ID|de|GERÄTE ID",
     .classes = {kClass2},
     .handling = Handling::Read,
     .type = {.code = kAscii, .size = 16}},
    {.name = "COMMHARTMANUFACTID",
     .label = "|en|MANUFACT ID|de|HERSTELLER ID",
     .classes = {kClass2},
     .handling = Handling::Read,
     .type = {.code = kAscii, .size = 16}},
    {.name = "COMMHARTPROTOCOL",
     .label = "|en|HART PROTOCOL|de|HART PROTOCOL|fr|HART PROTOCOL|it|HART PROTOCOL",
     .classes = {kClass2},
     .handling = Handling::Read,
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 1,
              .rows = {{0, "|en|OFF|de|AUS|fr|ARRET|it|INATTIVO"}, {1, "|en|ON|de|EIN|fr|MARCHE|it|ATTIVO"}}}},
    {.name = "COMMHARTBUSADDRESS",
     .label = "|en|FIELDBUS ADDRESS|de|BUS-ADRESSE|fr|ADRESSE BUS|it|INDIRIZZO BUS",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|"},
     .type = {.code = kFloat, .display = "2.0f", .edit = "2.0f", .min = integer(0), .max = integer(15)}},
};

}  // namespace

// COMMHARTPROTOCOL is the one row with choices, so its packed rows are the range at 0 with count 2
// in the block's enum array; the other three rows get ranges of count 0.
ZEB_VARIABLE_BLOCK(hartCommVariables, kHartComm)

}  // namespace zeb::vars
