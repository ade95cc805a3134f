// HART universal variables: the identity, addressing and status
// data that every HART field device shares, and the four code tables that
// exist only in the kernel and lend their rows to other variables.
//
// Help texts hold the English default variant only: their French, German and
// Japanese variants are not available to us.
#include "variables/blocks.h"

namespace zeb::vars {
namespace {

// The standard rows that end the HART code tables.
constexpr const char* kNotUsed = "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai";
// Row 251 of company_identification_code and write_protect_code. The text before the first
// language mark is the English default; the marked variants follow it. Since both tables share
// this string, and write_protect and private_label_distributor copy row 251 from them, a changed
// wording shows up in all four variables.
constexpr const char* kNone = "None|fr|Néant|de|Kein|kt|nasi";
// Row 252 of the same two tables, also copied by write_protect and private_label_distributor. It
// is a code of its own, apart from 250 (kNotUsed) and 251 (kNone), so the three texts must not be
// swapped. The shorter tables, flag_assignment and physical_signaling_codes, do without these
// three rows.
constexpr const char* kUnknown = "Unknown|fr|Inconnu|de|Unbekannt|kt|mikakuninn";
// Row 253 of every table, and row 6 of physical_signaling_codes: "Spcl", not Special.
constexpr const char* kSpcl = "Spcl|fr|Spécial|de|Sonder|kt|supesyaru";

// The four kLocal tables come first and lend rows by name: copy_from or copy_bits_from must match
// a table's .name, and the value list picks the rows. physical_signaling_code takes 0, 1 and 2, so
// codes 3 and 6 are not offered and its max_enum is 2. device_flags reads the rows of
// flag_assignment as bits: a byte of 5 is 1 + 4, a multi-sensor device that is also a protocol
// bridge. manufacturers.inc is pasted into the middle of a braced list, so it may hold only rows,
// and its last one must end with a comma.
constexpr VariableDef kUniversal[] = {
    {
        .name = "company_identification_code",
        .style = Style::Universal,
        .classes = {kLocal},
        .type = {.code = kEnumerated,
                 .size = 1,
                 .max_enum = 253,
                 .rows = {
#include "variables/manufacturers.inc"
                     {250, kNotUsed},
                     {251, kNone},
                     {252, kUnknown},
                     {253, kSpcl},
                 }},
    },
    {
        .name = "write_protect_code",
        .style = Style::Universal,
        .classes = {kLocal},
        .type = {.code = kEnumerated,
                 .size = 1,
                 .max_enum = 253,
                 .rows = {
                     {0, "No|fr|Non|de|Nein|kt|.b.No.e.",
                      "Not Write Protected|fr|Non protégé en écriture|de|Nicht schreibgesch.|kt|kakikomikinnsini naltuteimasenn"},
                     {1, "Yes|fr|Oui|de|Ja|kt|.b.Yes.e.",
                      "Write Protected|fr|Protégé en écriture|de|Schreibgeschützt|kt|kakikomikinnsi desu"},
                     {250, kNotUsed},
                     {251, kNone},
                     {252, kUnknown},
                     {253, kSpcl},
                 }},
    },
    {
        .name = "flag_assignment",
        .style = Style::Universal,
        .classes = {kLocal},
        .type = {.code = kEnumerated,
                 .size = 1,
                 .max_enum = 4,
                 .rows = {
                     {1, "Multisnsr dev|fr|App multicapteur|de|Mehrsensorengerät|kt|marutisennsa- debaisu",
                      "Multi Sensor Field Device|fr|Instrument multicapteur|de|Mehrfachsensor Feldgerät|kt|marutisennsa- fwi-rudodebaisu"},
                     {2, "Command #39, EEPROM cntrl, required|fr|Cde 39, EEPROM req|de|Befehl #39, EEPROM Steuerung benöt.|kt|komanndo #39, .b.EEPROM .e.konntoro-ru, rikuesuto"},
                     {4, "Protocol bridge dev|fr|Conv protocole|de|Ger.z.Protokollums.|kt|purotokoru buriltuzi debaisu"},
                 }},
    },
    {
        .name = "physical_signaling_codes",
        .style = Style::Universal,
        .classes = {kLocal},
        .type = {.code = kEnumerated,
                 .size = 1,
                 .max_enum = 6,
                 .rows = {
                     {0, "Bell 202 current|fr|Courant Bell 202|de|Bell 202 Strom|kt|.b.Bell 202 .e.dennryuu"},
                     {1, "Bell 202 voltage|fr|Tension Bell 202|de|Bell 202 Spannung|kt|.b.Bell 202 .e.dennatu"},
                     {2, "RS-485|fr|RS 485|kt|.b.RS-485.e."},  // no German variant
                     {3, "RS-232|fr|RS 232|de|RS-232|kt|.b.RS-232.e.",
                      "Standards designation.|fr|Désignation standard.|de|Standard Schnittstelle.|kt|hyouzyunn meisyou"},
                     {6, kSpcl},
                 }},
    },
    {
        .name = "transfer_function",
        .style = Style::Universal,
        .label = "Xfer fnctn|fr|Fonct tr|de|Uebertr.funkt.|kt|dennsou taipu",
        .help = "Transfer Function- Defines the transformation function that will be applied from the "
                "Field Device Variable to the Analog Output, and Percent Range. The Transfer Function "
                "does not affect the Digital Value representation.",
        .classes = {kClass4},
        .handling = Handling::Read,
        .type = {.code = kEnumerated,
                 .size = 1,
                 .max_enum = 253,
                 .rows = {
                     {0, "Linear|fr|Linéaire|de|Linear|kt|rinia"},
                     {1, "Sq root|fr|Racine carrée|de|Radiziert|kt|sukuwhea ru-to"},
                     {253, kSpcl},
                 }},
    },
    {
        .name = "flow_percent_range",
        .style = Style::Universal,
        .label = "PV % rnge|fr|% échelle VP|de|PV % Meßspanne|kt|.b.PV %.e.rennzi",
        .help = "Percent of Range- Variable that tracks the Digital Value representation with respect "
                "to the range defined by the Lower Range Value and Upper Range Value, for normal "
                "operating modes. The units of this variable are always in percent.",
        .classes = {kDynamic, kClass2},
        .unit = {.constant = "%|kt|%"},
        .type = {.code = kFloat, .display = ".2f", .edit = ".2f"},
    },
    {
        .name = "response_code",
        .style = Style::Universal,
        .help = "Command Specific Response Code- Data that is returned in the Field Device response, "
                "that indicates the relative success of the Command sent in the Host request. This "
                "information may relate to the Data of the Host request or to the command itself.",
        .classes = {kHart, kDiagnostic},
        .type = {.code = kEnumerated,
                 .size = 1,
                 .max_enum = 0,
                 .rows = {{0, "Success|fr|Succès|de|Erfolg|kt|seikou"}}},
    },
    {
        .name = "comm_status",
        .style = Style::Universal,
        .help = "Communications Error Summary- The Field Device has detected the following error "
                "condition while attempting to receive the Host request. Therefore the Command was not "
                "accepted, and the Host request caused no change to occur in the Field Device.",
        .classes = {kHart, kDynamic, kDiagnostic},
        .type = {.code = kBitEnumerated,
                 .size = 1,
                 .max_bit_mask = 64,
                 .bit_rows = {
                     {0x02, "Buffer overflow|fr|Débordement tampon|de|Pufferüberlauf|kt|baltufwa- o-ba-huro-", {0, 9}},
                     {0x08, "Longitudinal parity error|fr|Erreur parité longitudinale|de|Längsparitätsfehler", {0, 9}},
                     {0x10, "Framing error|fr|Erreur trame|de|Formfehler|kt|hure-mu era-", {0, 9}},
                     {0x20, "Overrun error|fr|Erreur cadence|de|Ueberlauffehler|kt|o-ba-rann era-", {0, 9}},
                     {0x40, "Vertical parity error|fr|Erreur parité verticale|de|Vertikalparitätsfehl", {0, 9}},
                 }},
    },
    {
        .name = "device_status",
        .style = Style::Universal,
        .label = "Device status|de|Gerätestatus",
        .help = "Field Device Status- Data indicating that the Field Device has detected condition(s) "
                "in the Field Device relating to: its hardware / the validity of a variable / its "
                "operating status / an internal process.",
        .classes = {kHart, kDynamic, kDiagnostic},
        .handling = Handling::Read,
        .actions = {{ActionKind::PostRead, {"header_status_update"}}},
        .type = {.code = kBitEnumerated,
                 .size = 1,
                 .max_bit_mask = 128,
                 // Output class kind 0: the process variables; kind 2: analog output 1.
                 .bit_rows = {
                     {0x01,
                      "Process applied to the primary variable is outside the operating limits of the field device"
                      "|fr|Variable primaire hors limites"
                      "|de|Prozeß der Hauptvariablen ist außerhalb des Arbeitsbereiches des Feldgeräts"
                      "|kt|purosesuno itizinyuuryokuga fwi-rudodebaisuno opere-thinngurimiltutowo koeteimasu",
                      {},
                      {{0, false, true}}},
                     {0x02,
                      "Process applied to the non-primary variable is outside the operating limits of the field device"
                      "|fr|Variable non primaire hors lim."
                      "|de|Prozeß der Nebenvariablen ist außerhalb des Arbeitsbereiches des Feldgeräts"
                      "|kt|purosesuno itiziigainonyuuryokuga fwi-rudodebaisuno opere-thinngurimiltutowo koeteimasu",
                      {},
                      {{0, false, true}}},
                     {0x04,
                      "Analog output 1 and its digital representation are outside the operating range limits, and not responding to input"
                      "|fr|Var prim & sortie analog 1 sat"
                      "|de|Analogausgang 1 und der digitale Wert sind außerhalb Meßbereich, keine Reaktion auf Eingangswert"
                      "|kt|anarogusyuturyoku1to dezitaruhyouziga opere-thinngurennzirimiltutowo koeteimasu, nyuuryokuni outousimasenn",
                      {},
                      {{2, false, true}}},
                     {0x08,
                      "Analog output 1 and its digital representation are in fixed mode, and not responsive to input changes"
                      "|fr|Var prim & sortie analog 1 const"
                      "|de|Analogausgang 1 und der digitale Wert sind auf Festwert, keine Uebereinstimmung mit Eingangswert"
                      "|kt|anarogusyuturyoku1to dezitaruhyouziga koteimo-doni naltuteimasu, nyuuryokuga hennkasitemo outousimasenn",
                      {},
                      {{2, true, false}}},
                     {0x10,
                      "Field device has more status available"
                      "|fr|Il y a d'autres infos d'état"
                      "|de|Feldgerät hat mehr Statusinformationen"
                      "|kt|fwi-rudodebaisuniha madasute-tasuga nokoltuteimasu",
                      {13}},
                     {0x20,
                      "A reset or self test of the field device has occurred, or power has been removed and reapplied"
                      "|fr|Démarrage initial"
                      "|de|Feldgerät Kaltstart oder Selbsttest erfolgt, bzw.Energiezufuhr war unterbrochen"
                      "|kt|fwi-rudodebaisuwo riseltutomataha seruhutesutosuruka, denngennwo irenaositekudasai",
                      {5}},
                     {0x40,
                      "A modification has been made to the configuration of the field device"
                      "|fr|La configuration a changé"
                      "|de|Feldgerät Konfiguration wurde verändert",  // no Japanese variant
                      {5, 15}},
                     {0x80,
                      "Field device has malfunctioned due to a hardware error or failure"
                      "|fr|Mauvais fonctionnement instr."
                      "|de|Fehlfunktion Feldgerät: Gerätefehler oder Ausfall"
                      "|kt|fwi-rudodebaisuha ha-dowheaera- mataha kosyounotame seizyounidousasimasenn",
                      {13}},
                 }},
    },
    {
        .name = "manufacturer_id",
        .style = Style::Universal,
        .label = "Manufacturer|fr|Fabricant|de|Hersteller|kt|me-ka-",
        .help = "Manufacturer Identification Code- References a specific manufacturer, which is usually "
                "a company name, that is responsible for the manufacture of this Field Device.",
        .classes = {kHart},
        .handling = Handling::Read,
        .type = {.code = kEnumerated,
                 .size = 1,
                 .max_enum = 126,
                 .rows = {{126, "Tervald|kt|.b.Tervald.e."}}},
    },
    {
        .name = "device_type",
        .style = Style::Universal,
        .label = "Model|fr|Type d'instrument|de|Gerätetyp|kt|moderu",
        .help = "Model- References the type of Field Device, usually an advertised model number, that "
                "is unique to a single manufacturer.",
        .classes = {kHart},
        .handling = Handling::Read,
        .type = {.code = kEnumerated,
                 .size = 1,
                 .max_enum = 42,
                 .rows = {{42, "|en|VELQOR40"}}},
    },
    {
        .name = "request_preambles",
        .style = Style::Universal,
        .label = "Num req preams|fr|Nbr préamb requis|de|Anz.ben.Einleit.|kt|puriannburusuu",
        .help = "Number of Request Preambles- Number of Preambles required from the Host request by the "
                "Field Device.",
        .classes = {kHart},
        .handling = Handling::Read,
        .type = {.code = kUnsigned, .size = 1, .min = integer(2), .max = integer(20)},
    },
    {
        .name = "universal_revision",
        .style = Style::Universal,
        .label = "Universal rev|fr|Indice universel|de|Universal Rev.|kt|yuniba-saru rebizyonn",
        .help = "Universal Revision- Revision of the Universal Device Description, that the Field "
                "Device conforms to.",
        .classes = {kHart},
        .handling = Handling::Read,
        .type = {.code = kUnsigned, .size = 1, .max = integer(253)},
    },
    {
        .name = "transmitter_revision",
        .style = Style::Universal,
        .label = "Fld dev rev|fr|Indice instrument|de|Feldgeräte Rev.|kt|fwi-rudodebaisu rebizyonn",
        .help = "Field Device Revision- Revision of the Field Device Specific Device Description, that "
                "the Field Device conforms to.",
        .classes = {kHart},
        .handling = Handling::Read,
        .type = {.code = kUnsigned, .size = 1, .min = integer(4), .max = integer(5)},
    },
    {
        .name = "software_revision",
        .style = Style::Universal,
        .label = "Software rev|fr|Indice logiciel|de|Software Rev.|kt|sohutowhea rebizyonn",
        .help = "Field Device Software Revision- This revision corresponds to the software or firmware, "
                "that is embedded in the Field Device.",
        .classes = {kClass8},
        .handling = Handling::Read,
        .type = {.code = kUnsigned, .size = 1, .max = integer(253)},
    },
    {
        .name = "hardware_revision",
        .style = Style::Universal,
        .label = "Hardware rev|fr|Indice matériel|de|Hardware Rev.|kt|ha-dowhea rebizyonn",
        .help = "Hardware Revision- Revision that corresponds to the electronics hardware of the Field "
                "Device.",
        .classes = {kClass8},
        .handling = Handling::Read,
        .type = {.code = kUnsigned, .size = 1},
    },
    {
        .name = "physical_signaling_code",
        .style = Style::Universal,
        .label = "Physicl signl code|fr|Code signal phys|de|Code phys.Sign.|kt|fwizikaru sigunaru ko-do",
        .help = "Physical Signaling Code- The Physical Signaling Code describes the type of Physical "
                "Layer that has been implemented in the hardware that is responsible for the HART "
                "Communication port.",
        .classes = {kClass8},
        .handling = Handling::Read,
        .type = {.code = kEnumerated,
                 .size = 1,
                 .max_enum = 2,
                 .copy_from = "physical_signaling_codes",
                 .copy_values = {0, 1, 2}},
    },
    {
        .name = "device_flags",
        .style = Style::Universal,
        .label = "Dev flags|fr|Fanions instrument|de|Gerätekennzeichen|kt|debaisu sirusi",
        .help = "Field Device Flags- Describes special features of the Field Device that affect the "
                "Data Link Layer.",
        .classes = {kHart},
        .handling = Handling::Read,
        .type = {.code = kBitEnumerated,
                 .size = 1,
                 .max_bit_mask = 4,
                 .copy_bits_from = "flag_assignment",
                 .copy_bit_values = {1, 2, 4}},
    },
    {
        .name = "device_id",
        .style = Style::Universal,
        .label = "Dev id|fr|Id instrument|de|Gerätebezeichnung|kt|debaisu .b.ID.e.",
        .help = "Field Device Identification- Uniquely identifies the Field Device when combined with "
                "the Manufacturer Identification and Device Type. Therefore, this variable cannot be "
                "modified by the Host user.",
        .classes = {kHart},
        .handling = Handling::Read,
        .type = {.code = kUnsigned, .size = 3},
    },
    {
        .name = "polling_address",
        .style = Style::Universal,
        .label = "Poll addr|fr|Adresse|de|Aufrufadresse|kt|po-ru adoresu",
        .help = "Polling Address- Address used by the Host to identify a Field Device, and changeable "
                "by the User to control: the Multidrop Mode for Analog Output 1), and the Analog "
                "Output Fixed Mode of Analog Output 1).",
        .classes = {kHart},
        .handling = Handling::Write,  // writable, not readable
        .type = {.code = kUnsigned, .size = 1, .max = integer(15)},
    },
    {
        .name = "tag",
        .style = Style::Universal,
        .label = "|en|TAG NAME|de|MESSSTELLENBEZNG|fr|NOM REPERE|it|NOME TAG",
        .help = "Tag- Text that is associated with the Field Device installation. This text can be used "
                "by the user in any way. A recommended use is as a unique label to a plant that "
                "correlates to a Field Device label: a plant drawing, or on a Control System. This "
                "variable is also used as a type of data link layer address handle.",
        .classes = {kClass8},
        .type = {.code = kPackedAscii, .size = 8},
    },
    {
        .name = "message",
        .style = Style::Universal,
        .label = "Message|fr|Message|de|Nachricht|kt|meltuse-zi",
        .help = "Message- Text that is associated with the Field Device. This text can be used by the "
                "user in any way. There is no recommended use.",
        .classes = {kClass8},
        .type = {.code = kPackedAscii, .size = 32},
    },
    {
        .name = "descriptor",
        .style = Style::Universal,
        .label = "|en|TAG DESCRIPTION|de|MESSST.BESCHREIB|fr|DESCRIPTION REP.|it|DESCRIZIONE TAG",
        .help = "Descriptor- Text that is associated with the Field Device. This text can be used by "
                "the user in any way. There is no specific recommended use.",
        .classes = {kClass8},
        .type = {.code = kPackedAscii, .size = 16},
    },
    {
        .name = "date",
        .style = Style::Universal,
        .label = "Date|fr|Date|de|Datum|kt|hiduke",
        .help = "Date- Gregorian calendar date that is stored in the Field Device. This date can be "
                "used by the user in any way. There is no specific recommended use.",
        .classes = {kClass8},
        .type = {.code = kDate, .size = 3},
    },
    {
        .name = "write_protect",
        .style = Style::Universal,
        .label = "Write protect|fr|Protect en écrit|de|Schreibgeschützt|kt|kakikomikinnsi",
        .help = "Write Protect Mode- Indicates whether variables can be written to the Field Device, or "
                "whether commands that cause actions, to be performed in the Field Device, can or "
                "cannot occur. Depending on the Field Device, this is a mode that is controllable by "
                "the user, either via the Field Device hardware or the HART Protocol.",
        .classes = {kClass8},
        .handling = Handling::Read,
        .type = {.code = kEnumerated,
                 .size = 1,
                 .max_enum = 253,
                 .copy_from = "write_protect_code",
                 .copy_values = {0, 1, 250, 251, 252, 253}},
    },
    {
        .name = "private_label_distributor",
        .style = Style::Universal,
        .label = "Distributor|fr|Distributeur|de|Vertreiber|kt|dhisutoribyu-ta-",
        .help = "Private Label Distributor- References the company that is responsible for the "
                "distribution of this Field Device to customers.",
        .classes = {kClass8},
        .handling = Handling::Read,
        // Values 75 to 99 and 101 to 113 of the table are not offered.
        .type = {.code = kEnumerated,
                 .size = 1,
                 .max_enum = 253,
                 .copy_from = "company_identification_code",
                 .copy_values = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,               //
                                 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,               //
                                 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,               //
                                 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,               //
                                 41, 42, 43, 44, 45, 46, 47, 48, 49, 50,               //
                                 51, 52, 53, 54, 55, 56, 57, 58, 59, 60,               //
                                 61, 62, 63, 64, 65, 66, 67, 68, 69, 70,               //
                                 71, 72, 73, 74, 100, 250, 251, 252, 253}},
    },
    {
        .name = "final_assembly_number",
        .style = Style::Universal,
        .label = "Final asmbly num|fr|Numéro ens final|de|Werknummer|kt|seizoubanngou",
        .help = "Final Assembly Number- Number that is used for identification purposes, and is "
                "associated with the overall Field Device.",
        .classes = {kClass8},
        .type = {.code = kUnsigned, .size = 3, .max = integer(0xFFFFFF)},
    },
};

}  // namespace

// Limits and sizes in kUniversal have to agree: final_assembly_number has 3 bytes, so its maximum
// is 0xFFFFFF, or 16777215. For the packed ASCII variables the size counts characters, not bytes:
// HART packs four characters into three bytes, so the 8 of tag travel as 6 bytes and the 32 of
// message as 24. In the bit tables, max_bit_mask is the highest bit that has a row, 64 for
// comm_status and 128 for device_status, not the sum of the bits. Designated initialisers must
// keep the member order of VariableDef; a member left out takes its default.
ZEB_VARIABLE_BLOCK(universalVariables, kUniversal)

}  // namespace zeb::vars
