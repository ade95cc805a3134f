// Method attributes: labels, help texts and class flags, in the order the
// kernel sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fixture.h"

using namespace zeb;
using nlohmann::json;
using zeb::test::Loaded;

namespace {

using Lines = std::vector<std::string>;

struct AttrCase {
    const char* name;
    const char* label;
    const char* help;  // nullptr: none
    int flag;          // -1: classes untouched
};

TEST(MethodAttributes, LabelHelpAndClassesOfEveryMethod) {
    const AttrCase cases[] = {
        {"return_to_normal",
         "Aborting return to normal|fr|Abandon retour norm|de|Abbruch Rückk. zu normal|kt|no-marumo-doni modosimasu",
         nullptr, -1},
        {"give_update_notice", "Edit Notice",
         "Note to the operator that this information must be sent before further editing.", -1},
        {"send_HMIACCESSCODE", "SEND_TO_DEVICE11", nullptr, 1},
        {"rd_HMIACCESSCODE", "READ_FROM_DEVICE11", nullptr, 1},
        {"rd_HMISTATELOCKING", "READ_FROM_DEVICE11", nullptr, 1},
        {"SetFloatValToZero", "SetFloatValToZero", nullptr, 8},
        {"IsCurrSymmetry", "IsCurrSymmetry", nullptr, 8},
        {"IsFreqSymmetry", "IsFreqSymmetry", nullptr, 8},
        {"IsRelSymmetry", "IsRelSymmetry", nullptr, 8},
        {"IsPulseFreqAssign", "IsPulseFreqAssign", nullptr, 8},
        {"send_CURROUTPADJSEL", "SEND_TO_DEVICE11", nullptr, 1},
        {"TrimmCurrOutp1", "TrimmCurrOutp1", "", 8},
        {"send_SYSUNITMASS", "SEND_TO_DEVICE11", nullptr, 1},
        {"SetTotalizerMassUnit", "SetTotalizerMassUnit", nullptr, 8},
        {"send_SYSUNITVOL", "SEND_TO_DEVICE11", nullptr, 1},
        {"SetTotalizerVolUnit", "SetTotalizerVolUnit", nullptr, 8},
        {"send_CURROUTPASSIGN", "SEND_TO_DEVICE11", nullptr, 1},
        {"SetOpMode", "SetOpMode", nullptr, 8},
        {"reset_config_change_flag", "|en|Rst conf chgd flag", nullptr, 8},
        {"__ZEB__ResetCCFMethod", "|en|Clear Configuration Changed Flag|de|Löschen des Konfigurationsmerkers",
         "|en|Clear the Configuration Changed Flag of the device. It has to be cleared manually.|de|Zurücksetzen des "
         "Konfigurationsmerkers (Configuration Changed Flag). Es muss vom Anwender manuell zurückgesetzt werden.",
         9},
        {"header_status_update", "Updates header Status", nullptr, 0},
    };
    Loaded f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.kernel.recorder().clear();
        json a = f.attrs(kKindMethod, c.name);
        EXPECT_EQ(a.value("label", ""), c.label);
        if (!c.help) {
            EXPECT_FALSE(a.contains("help"));
        } else if (*c.help) {
            EXPECT_EQ(a.value("help", ""), c.help);
        }
        const std::string tag = std::string("Method(") + c.name + ")";
        Lines expected;
        if (c.help && std::string(c.name) == "give_update_notice")
            expected.push_back(tag + ".put_Help(\"" + c.help + "\")");
        expected.push_back(tag + ".put_Label(\"" + c.label + "\")");
        if (c.help && std::string(c.name) != "give_update_notice")
            expected.push_back(tag + ".put_Help(" + json(a.value("help", "")).dump() + ")");
        if (c.flag >= 0) {
            expected.push_back(tag + ".get_Classes");
            for (int i = 0; i <= 10; ++i)
                expected.push_back("MethodClasses#.put_Flag(" + std::to_string(i) + ", false)");
            expected.push_back("MethodClasses#.put_Flag(" + std::to_string(c.flag) + ", true)");
            EXPECT_EQ(a.value("classes", json()), json::array({c.flag}));
        } else {
            EXPECT_FALSE(a.contains("classes"));
        }
        Lines got;
        for (std::string l : f.lines()) {
            // Serial numbers of unnamed objects vary.
            if (l.rfind("MethodClasses#", 0) == 0) l = "MethodClasses#" + l.substr(l.find('.'));
            got.push_back(l);
        }
        EXPECT_EQ(got, expected);
    }
    // The trim's help, all four languages.
    json trim = f.attrs(kKindMethod, "TrimmCurrOutp1");
    const std::string help = trim.value("help", "");
    EXPECT_EQ(help.rfind("Digital to Analog Trim- Allows the calibration", 0), 0u);
    for (const char* part :
         {"|fr|Ajustage de sortie analogique- Permet l'étalonnage d'une sortie analogique sélectionnée",
          "|de|Digital zu Analog Abgleich- ermöglicht die Einstellung eines gewählten Analogausgangs",
          "|kt|.b.D/A .e.torimu (dezitaru/anarogu torimu) - opere-thinngu enndopoinntonitaisuru"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    const std::string end = "gaibusizikeitono kyaribure-syonnwo okonaimasu.";
    EXPECT_EQ(help.substr(help.size() - end.size()), end);
}

}  // namespace
