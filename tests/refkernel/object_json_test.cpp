// The export format of the kernel's objects: what each object shows once
// written, flag sets, references set to nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "refkernel/kernel.h"
#include "refkernel/object_json.h"

using namespace zeb;
using nlohmann::json;

// Whether a property was written is kept apart from its value. An empty help text, a false valid
// and a value of 0 are all exported after their put, while an untouched object gives an empty JSON
// object. A test for empty or zero values in the exporter would lose them.
TEST(ExportFormat, PropertiesAppearOnceWritten) {
    ref::ReferenceKernel k;
    k.recorder().enable(true);
    auto v = ref::make<ref::Variable>(k.context());
    EXPECT_EQ(ref::jsonOf(v->primary()), json::object());
    ASSERT_EQ(v->put_Label(str("L")), S_OK);
    ASSERT_EQ(v->put_Help(str("")), S_OK);
    EXPECT_EQ(ref::jsonOf(v->primary()), (json{{"label", "L"}, {"help", ""}}));
    ASSERT_EQ(v->put_Valid(kFalse), S_OK);
    EXPECT_EQ(ref::jsonOf(v->primary())["valid"], false);

    auto e = ref::make<ref::EnumValue>(k.context());
    EXPECT_EQ(ref::jsonOf(e->primary()), json::object());
    ASSERT_EQ(e->put_Value(0), S_OK);
    EXPECT_EQ(ref::jsonOf(e->primary()), (json{{"value", 0}}));
}

TEST(ExportFormat, FlagSetsListTrueIndexesAscending) {
    ref::ReferenceKernel k;
    k.recorder().enable(true);
    auto classes = ref::make<ref::VarClassFlags>(k.context());
    // The flags are set out of order and 7 is taken back afterwards, so the expected 0, 3, 12
    // shows both the sorting and the removal.
    for (std::int32_t i : {12, 3, 7, 0}) ASSERT_EQ(classes->put_Flag(i, kTrue), S_OK);
    ASSERT_EQ(classes->put_Flag(7, kFalse), S_OK);
    EXPECT_EQ(ref::jsonOf(classes->primary()), (json{0, 3, 12}));

    // A method whose classes were all cleared lists none.
    auto method = ref::make<ref::Method>(k.context());
    // Before any flag is written the key is missing altogether. Writing only false values below
    // turns that into an empty array, so the two states stay distinguishable.
    EXPECT_FALSE(ref::jsonOf(method->primary()).contains("classes"));
    Ptr<IDDMethodClassFlags> flags;
    ASSERT_EQ(method->get_Classes(flags.put()), S_OK);
    // This interface takes the index by address, unlike the variable's flags above, so it needs a
    // variable to point to; that is also why five exists.
    for (std::int32_t i = 0; i <= 10; ++i) ASSERT_EQ(flags->put_Flag(&i, kFalse), S_OK);
    EXPECT_EQ(ref::jsonOf(method->primary()), (json{{"classes", json::array()}}));
    std::int32_t five = 5;
    ASSERT_EQ(flags->put_Flag(&five, kTrue), S_OK);
    // Braces around one number build an array with one element, not the number itself.
    EXPECT_EQ(ref::jsonOf(method->primary())["classes"], (json{5}));
}

TEST(ExportFormat, ReferenceSetToNothingIsNull) {
    ref::ReferenceKernel k;
    k.recorder().enable(true);
    auto menuItem = ref::make<ref::MenuItem>(k.context());
    // Setting a reference to null counts as writing it: the key appears with null, whereas a
    // reference that was not set has no key.
    ASSERT_EQ(menuItem->putref_Ref(nullptr), S_OK);
    EXPECT_EQ(ref::jsonOf(menuItem->primary()), (json{{"ref", nullptr}}));

    auto dataItem = ref::make<ref::DataItem>(k.context());
    ASSERT_EQ(dataItem->putref_Ref(nullptr), S_OK);
    EXPECT_EQ(ref::jsonOf(dataItem->primary()), (json{{"ref", nullptr}}));

    auto row = ref::make<ref::BitEnumValue>(k.context());
    ASSERT_EQ(row->putref_Action(nullptr), S_OK);
    ASSERT_EQ(row->putref_StatusClasses(nullptr), S_OK);
    EXPECT_EQ(ref::jsonOf(row->primary()), (json{{"action", nullptr}, {"status_classes", nullptr}}));

    auto menu = ref::make<ref::Menu>(k.context());
    ASSERT_EQ(menu->putref_Items(nullptr), S_OK);
    EXPECT_EQ(ref::jsonOf(menu->primary()), (json{{"items", nullptr}}));

    auto element = ref::make<ref::ArrayElement>(k.context());
    ASSERT_EQ(element->putref_Ref(nullptr), S_OK);
    EXPECT_EQ(ref::jsonOf(element->primary()), (json{{"ref", nullptr}}));
}

// A value in a run's list of calls reads as exported, except that a
// single-precision value is written by its shortest decimal form.
TEST(ExportFormat, CallValuesShowSinglePrecisionByShortestForm) {
    // 4.02f widened to double is a slightly different number from 4.02, and its R8 form shows
    // that. The R4 form uses the fewest digits that still give the same float. A whole real keeps
    // its ".0", which tells it from an integer.
    const struct {
        Var value;
        const char* shown;
    } cases[] = {
        {Var::r4(4.02f), "4.02"},  {Var::r4(4.0f), "4.0"},
        {Var::r4(-0.1f), "-0.1"},  {Var::r8(static_cast<double>(4.02f)), "4.019999980926514"},
        {Var::r8(4.02), "4.02"},   {Var::i2(-3), "-3"},
        {Var::text("a"), "\"a\""}, {Var(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(ref::callValue(c.value).dump(), c.shown) << c.shown;
}
