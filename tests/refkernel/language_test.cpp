// The reference kernel's choice of a language variant in multilingual texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refkernel/language.h"
#include "tests/support/fixture.h"

using namespace zeb;
using zeb::test::Loaded;

namespace {

struct Shown {
    const char* text;
    const char* en;
    const char* de;
    const char* fr;
    const char* it;
    const char* kt;
};

}  // namespace

TEST(Language, VariantsAreFoundByTheirMarkers) {
    const Shown cases[] = {
        // English first, the default family of the device's own texts.
        {"|en|HART output|de|HART Ausgang", "HART output", "HART Ausgang", "HART output", "HART output", "HART output"},
        // A default (English) variant before the first marker, no English marker.
        {"Online|fr|Exploitation|de|Online|kt|onnrainn", "Online", "Online", "Exploitation", "Online", "onnrainn"},
        // English last, and in the middle.
        {"|de|Verstärkung|fr|Gain|it|Guadagno|en|Amplifier gain", "Amplifier gain", "Verstärkung", "Gain", "Guadagno",
         "Amplifier gain"},
        {"|it|ZERO ADJ. N.|en|ZERO ADJ. NUM.|de|NULLPKT NR.|fr|NUM. ZERO", "ZERO ADJ. NUM.", "NULLPKT NR.", "NUM. ZERO",
         "ZERO ADJ. N.", "ZERO ADJ. NUM."},
        // No marker at all: the whole text in every language.
        {"Interface Version", "Interface Version", "Interface Version", "Interface Version", "Interface Version",
         "Interface Version"},
        {"", "", "", "", "", ""},
        // An empty English variant is a real, empty text.
        {"|en|", "", "", "", "", ""},
        {"|en|kg|de|", "kg", "", "kg", "kg", "kg"},
        // Neither the language nor English nor a default: the first text there is.
        {"|it||fr|Unité", "Unité", "Unité", "Unité", "", "Unité"},
        // Latin words in a kt variant are shown without their marks.
        {"Dev id|fr|Id instrument|de|Gerätebezeichnung|kt|debaisu .b.ID.e.", "Dev id", "Gerätebezeichnung",
         "Id instrument", "Dev id", "debaisu ID"},
        {"PV|fr|VP|de|PV|kt|.b.PV.e.", "PV", "PV", "VP", "PV", "PV"},
        // The marks mean nothing outside kt; a bar with other than two
        // lower-case letters is no marker.
        {"|en|AUX.b.X.e.|kt|.b.AUX.e.", "AUX.b.X.e.", "AUX.b.X.e.", "AUX.b.X.e.", "AUX.b.X.e.", "AUX"},
        {"A|BC|D|E1|F", "A|BC|D|E1|F", "A|BC|D|E1|F", "A|BC|D|E1|F", "A|BC|D|E1|F", "A|BC|D|E1|F"},
    };
    for (const Shown& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ref::localText(c.text, "en"), c.en);
        EXPECT_EQ(ref::localText(c.text, "de"), c.de);
        EXPECT_EQ(ref::localText(c.text, "fr"), c.fr);
        EXPECT_EQ(ref::localText(c.text, "it"), c.it);
        EXPECT_EQ(ref::localText(c.text, "kt"), c.kt);
    }
}

TEST(Language, VariantsListDefaultAndMarkedParts) {
    auto listed = [](const char* text) {
        std::vector<std::string> out;
        for (const auto& v : ref::textVariants(text))
            out.push_back(std::string(v.language) + "=" + std::string(v.text));
        return out;
    };
    EXPECT_EQ(listed("Online|fr|Exploitation"), (std::vector<std::string>{"=Online", "fr=Exploitation"}));
    EXPECT_EQ(listed("|en|"), (std::vector<std::string>{"en="}));
    EXPECT_EQ(listed("|en||de|x"), (std::vector<std::string>{"en=", "de=x"}));
    EXPECT_EQ(listed("plain"), (std::vector<std::string>{"=plain"}));
    EXPECT_EQ(ref::variantOf("|de|a|de|b", "de"), "a");
    EXPECT_EQ(ref::variantOf("Online|fr|Exploitation", "en"), std::nullopt);
    EXPECT_EQ(ref::variantOf("|en|", "en"), "");
}

TEST(Language, HelpTextWithLineBreaksSplitsAtItsMarker) {
    // The component's own help of __ZEB__RefreshOnConnect: three lines of
    // English as the default variant, three of German after "|de|".
    Loaded d;
    std::string help = d.attrs(kKindVariable, "__ZEB__RefreshOnConnect").at("help");
    std::string en = ref::localText(help, "en");
    std::string de = ref::localText(help, "de");
    EXPECT_EQ(en.substr(0, 34), "Sets the behavior for the connect.");
    EXPECT_TRUE(en.ends_with("all data will be loaded from the device.")) << en;
    EXPECT_TRUE(de.starts_with("Legt das Verhalten")) << de;
    EXPECT_TRUE(de.ends_with("direkt vom Gerät neu geladen.")) << de;
    for (const std::string& t : {en, de}) {
        EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 2) << t;
        EXPECT_EQ(t.find("|de|"), std::string::npos);
        EXPECT_NE(t.back(), '\n');
    }
    EXPECT_EQ(ref::localText(help, "fr"), en);
    EXPECT_EQ(en + "|de|" + de, help);
}
