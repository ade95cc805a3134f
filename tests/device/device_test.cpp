// The simulated device: answers by layout, parameters by number through the
// tables it was given, response codes as each command declares them.
#include <gtest/gtest.h>

#include <limits>

#include "device/device.h"
#include "tests/support/method_bench.h"
#include "tests/support/show.h"

using namespace zeb;
using zeb::test::show;

namespace {

// Both flags default to false, so a plain data field needs only its name.
device::Field var(const char* name, bool index = false, bool info = false) {
    device::Field f;
    f.name = name;
    f.index = index;
    f.info = info;
    return f;
}
// A field with a fixed value in place of a variable's, as the sub-index 1 in command 175's
// request.
device::Field constant(std::int16_t v) {
    device::Field f;
    f.constant = true;
    f.value = v;
    return f;
}

// A small device: command 175 over a table of two parameters, command 6,
// command 38.
device::Device smallDevice(device::Image image) {
    // Everything the device knows comes from this description and the image, so the tests can tell
    // which rule produced an answer. The image gives the starting values and may leave variables
    // out.
    device::Description d;
    // The last list holds the response codes the command declares. This one has both 3 and 4, so a
    // value above the range and one below it can be told apart.
    device::CommandLayout write175{
        "write_member_of_array",
        175,
        1,
        {},
        {{0, 0, "ok"}, {2, 3, ""}, {3, 3, ""}, {4, 3, ""}, {5, 6, ""}, {6, 3, ""}, {7, 4, ""}}};
    // Transaction 1 sends the sub-index as a constant but gets it back in a variable. A full reply
    // therefore has six values: the two status values and four that mirror the request.
    write175.transactions.push_back(
        {1,
         {var("varIdx11", true, true), constant(1), var("dummy_unit", false, true), var("X")},
         {var("response_code"), var("device_status"), var("varIdx11", true, true), var("varSubIdx", false, true),
          var("dummy_unit", false, true), var("X")}});
    // Declares neither 3 nor 4, so an out-of-range address has to be reported with another code;
    // the tests expect 2.
    device::CommandLayout write6{"write_polling_address",
                                 6,
                                 1,
                                 {},
                                 {{0, 0, ""}, {2, 3, ""}, {5, 6, ""}, {6, 6, ""}, {7, 4, ""}, {8, 2, ""}, {16, 4, ""}}};
    write6.transactions.push_back(
        {0, {var("polling_address")}, {var("response_code"), var("device_status"), var("polling_address")}});
    device::CommandLayout reset38{
        "reset_configuration_change_flag", 38, 2, {}, {{0, 0, ""}, {6, 6, ""}, {7, 4, ""}, {16, 4, ""}}};
    reset38.transactions.push_back({0, {}, {var("response_code"), var("device_status")}});
    // The list takes copies, so the transactions have to be pushed before this line; one added to
    // write175 afterwards would not reach the device.
    d.commands = {write175, write6, reset38};
    // Parameter number to variable name. The gap at 102 serves as the unknown number in the tests.
    d.parameters[{1, 1}] = {{100, "LEVEL"}, {101, "MODE"}, {103, "SEL"}};
    // A limit is a kind, a minimum and maximum, a list of permitted rows, or a largest row. LEVEL
    // takes 0 to 10, MODE only 2 or 5, SEL up to 12, and the polling address 0 to 15.
    d.limits["LEVEL"] = {device::ValueKind::Float, 0.0, 10.0, std::nullopt, std::nullopt};
    d.limits["MODE"] = {device::ValueKind::Integer, std::nullopt, std::nullopt, std::vector<std::int32_t>{2, 5},
                        std::nullopt};
    d.limits["SEL"] = {device::ValueKind::Integer, std::nullopt, std::nullopt, std::nullopt, 12};
    d.limits["polling_address"] = {device::ValueKind::Integer, 0.0, 15.0, std::nullopt, std::nullopt};
    return device::Device(d, std::move(image));
}

TEST(DeviceModel, ResponseCodesAsTheCommandsDeclareThem) {
    struct Case {
        const char* what;
        device::Request request;
        int protect;
        std::string code;
        const char* changed;  // variable that must hold `value` afterwards, or nullptr
        const char* value;
    };
    // Builds a complete request for transaction 1 in the order of its four request fields; only
    // the parameter number and the value vary between cases.
    auto write = [](std::int16_t number, Var v) {
        return device::Request{175, 1, {Var::i2(number), Var::i2(1), Var::ui1(250), std::move(v)}};
    };
    // The refused writes also name the value that must still be there. For example, 10.5 to LEVEL
    // exceeds 10 and gives code 3, and LEVEL stays 1; address 16 exceeds 15, but command 6 does
    // not declare 3, so the answer is 2.
    const Case cases[] = {
        {"a parameter it knows", write(100, Var::r8(2.5)), 0, "UI1:0", "LEVEL", "R8:2.500000"},
        {"an enumeration row it offers", write(101, Var::i2(5)), 0, "UI1:0", "MODE", "I2:5"},
        {"a code up to the largest row", write(103, Var::i2(12)), 0, "UI1:0", "SEL", "I2:12"},
        {"a code beyond the largest row", write(103, Var::i2(13)), 0, "UI1:6", "SEL", "I2:0"},
        {"an unknown parameter number", write(102, Var::i2(1)), 0, "UI1:2", nullptr, nullptr},
        {"above the range", write(100, Var::r8(10.5)), 0, "UI1:3", "LEVEL", "R8:1.000000"},
        {"below the range", write(100, Var::r8(-1)), 0, "UI1:4", "LEVEL", "R8:1.000000"},
        {"a row it does not offer", write(101, Var::i2(3)), 0, "UI1:6", "MODE", "I2:2"},
        {"write protected", write(100, Var::r8(2)), 1, "UI1:7", "LEVEL", "R8:1.000000"},
        {"too few data bytes", device::Request{175, 1, {Var::i2(100)}}, 0, "UI1:5", nullptr, nullptr},
        {"universal write in range", device::Request{6, 0, {Var::i2(3)}}, 0, "UI1:0", "polling_address", "I2:3"},
        {"universal write out of range: code 3 is not declared", device::Request{6, 0, {Var::i2(16)}}, 0, "UI1:2",
         "polling_address", "I2:0"},
        {"universal write protected", device::Request{6, 0, {Var::i2(3)}}, 1, "UI1:7", "polling_address", "I2:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new device for each case, so a value written or a status bit set by one case cannot
        // reach the next.
        device::Device dev = smallDevice({{"LEVEL", Var::r8(1)},
                                          {"MODE", Var::i2(2)},
                                          {"SEL", Var::i2(0)},
                                          {"polling_address", Var::i2(0)},
                                          {"device_status", Var::ui1(0)},
                                          {"write_protect", Var::i2(static_cast<std::int16_t>(c.protect))}});
        device::Reply r = dev.handle(c.request);
        ASSERT_FALSE(r.values.empty());
        EXPECT_EQ(show(r.values[0]), c.code);
        const bool ok = c.code == "UI1:0";
        // Success brings the two status values plus the data: four more for command 175, one more
        // for command 6. An error brings the two alone.
        EXPECT_EQ(r.values.size(), ok ? (c.request.command == 175 ? 6u : 3u) : 2u) << "an error brings no data";
        // The status starts at 0, so 64 (0x40) can only come from the write.
        EXPECT_EQ(show(dev.image().at("device_status")), ok ? "UI1:64" : "UI1:0")
            << "a successful write sets the configuration-changed bit";
        // Without a name there is no variable to look at: the parameter number was unknown or the
        // request too short to carry a value.
        if (c.changed) {
            EXPECT_EQ(show(dev.image().at(c.changed)), c.value);
        }
        if (ok && c.request.command == 175) {
            EXPECT_EQ(show(r.values[2]), show(c.request.values[0])) << "the index comes back";
            EXPECT_EQ(show(r.values[3]), "I2:1") << "and the sub-index";
        }
    }
}

TEST(DeviceModel, CommandThirtyEightClearsOnlyTheConfigurationChangedBit) {
    // 0xC1 is 193; with bit 0x40 cleared, 0x81 or 129 remains, so the other bits must survive. The
    // image has no write_protect, which counts as not protected.
    device::Device dev = smallDevice({{"device_status", Var::ui1(0xC1)}});
    device::Reply r = dev.handle({38, 0, {}});
    EXPECT_EQ(show(r.values[0]), "UI1:0");
    EXPECT_EQ(show(r.values[1]), "UI1:129");
    // image() gives access to the device's own values, so this changes the same device between two
    // requests. Under write protection the command answers 7 and the bit stays set.
    dev.image()["write_protect"] = Var::i2(1);
    dev.image()["device_status"] = Var::ui1(0x40);
    EXPECT_EQ(show(dev.handle({38, 0, {}}).values[0]), "UI1:7");
    EXPECT_EQ(show(dev.image().at("device_status")), "UI1:64");
}

// The status byte is the low byte of device_status's whole value, whatever
// number the image holds there (command 38 answers with it, the
// configuration-changed bit cleared).
TEST(DeviceModel, StatusByteIsTheLowByteOfAnyNumber) {
    // 193.7 loses its fraction and becomes 0xC1, shown as 129 once 0x40 is cleared. The largest
    // float is a multiple of a high power of two, so its low byte is 0, and NaN gives 0 too. A
    // plain C++ cast of a number outside the integer's range is undefined, so the conversion has
    // to handle these itself.
    const struct {
        Var status;
        const char* shown;
    } cases[] = {
        {Var::ui1(0xC1), "UI1:129"},
        {Var::r8(193.7), "UI1:129"},
        {Var::r8(34359738561.0), "UI1:129"},  // 8 * 2^32 + 0xC1
        {Var::r8(-63.0), "UI1:129"},          // 0xFFFFFFC1
        {Var::r4(std::numeric_limits<float>::max()), "UI1:0"},
        {Var::r8(std::numeric_limits<double>::quiet_NaN()), "UI1:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.status));
        device::Device dev = smallDevice({{"device_status", c.status}});
        // values[1] is the status byte; values[0] is the response code.
        EXPECT_EQ(show(dev.handle({38, 0, {}}).values[1]), c.shown);
    }
}

TEST(DeviceModel, AnswersWithForcedResponseCodes) {
    struct Case {
        // As an int the code prints as a number in the trace; a std::uint8_t would print as a
        // character. It is narrowed only for respond().
        int code;
        std::size_t values;   // in the reply
        const char* address;  // on the device afterwards
    };
    const Case cases[] = {
        {16, 2, "I2:1"},   // an error the command declares: alone, not carried out
        {200, 2, "I2:1"},  // one it does not declare: as given, not the fallback 6
        {8, 3, "I2:3"},    // a warning it declares: carried out, with the reply's data
        {0, 3, "I2:3"},    // success: as without
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        device::Device dev = smallDevice({{"polling_address", Var::i2(1)}});
        // The code is forced for command 6 only and has to be set before the request it should
        // affect.
        dev.respond(6, static_cast<std::uint8_t>(c.code));
        // Address 3 is within the range and would be accepted without a forced code, so an address
        // still at 1 shows that the forced error stopped the write.
        device::Reply r = dev.handle({6, 0, {Var::i2(3)}});
        EXPECT_EQ(r.code(), c.code);
        EXPECT_EQ(r.values.size(), c.values);
        EXPECT_EQ(show(dev.image().at("polling_address")), c.address);
        EXPECT_EQ(dev.handle({38, 0, {}}).code(), 0) << "other commands answer as usual";
    }
}

TEST(DeviceModel, FollowsTheComponentsLayoutsAndTables) {
    test::Loaded f;
    // Here the description is derived from the loaded component instead of being written by hand.
    device::Description d = ref::describeDevice(f.kernel);
    // The counts here and below are those of the component under test, so they have to be updated
    // with it when its commands or tables change.
    ASSERT_EQ(d.commands.size(), 17u);
    // at() throws for a missing table or number, which fails the test, where operator[] would
    // quietly add an entry.
    EXPECT_EQ(d.parameters.at({1, 1}).at(2916), "CURROUTPASSIGN");
    EXPECT_EQ(d.parameters.at({1, 1}).at(1646), "HMIACCESSCODE");
    EXPECT_EQ(d.parameters.at({1, 2}).at(2), "HWBLOCKTABLEENTRY2");
    EXPECT_EQ(d.parameters.at({1, 4}).size(), 1u);
    EXPECT_EQ(d.parameters.at({1, 1}).size(), 202u);
    EXPECT_EQ(d.parameters.at({2, 1}).size(), 83u);
    // Points into d.commands, so it is valid only while that list stays unchanged.
    const device::CommandLayout* c175 = nullptr;
    for (const auto& c : d.commands)
        if (c.number == 175) c175 = &c;
    ASSERT_NE(c175, nullptr);
    EXPECT_EQ(c175->operation, 1);
    ASSERT_EQ(c175->transactions.size(), 1u);
    // Four request fields and six reply fields, the shape that smallDevice() gives command 175 by
    // hand.
    EXPECT_EQ(c175->transactions[0].request.size(), 4u);
    EXPECT_TRUE(c175->transactions[0].request[0].index);
    EXPECT_EQ(c175->transactions[0].reply.size(), 6u);
    // Like the hand-written layout, the real one declares 7 but not 16.
    EXPECT_TRUE(c175->declares(7));
    EXPECT_FALSE(c175->declares(16));
    EXPECT_EQ(c175->code(6)->description, "INVALID VALUE SELECTION");
}

}  // namespace
