// The access codes never show: not in the outputs meant for people or
// programs, not in warnings, not in the errors that refuse a value meant for
// them. Only export --show-secrets writes them, and device images keep them.
#include <gtest/gtest.h>

#include "tests/ddhost/ddhost_process.h"

namespace fs = std::filesystem;
using zeb::test::Ddhost;
using zeb::test::Result;
using zeb::test::slurp;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::vector<std::string> kCodes = {"--set", "HMIACCESSCODE=8642", "--set", "HMIPRIVATECODE=7531"};

// `args` is a copy, so the caller's list stays as it was. Passing {} for `more` adds nothing, for
// a test that brings its own code.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more = kCodes) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

class DdhostSecrets : public zeb::test::Ddhost {};

TEST_F(DdhostSecrets, AccessCodesAreMaskedInEveryOutput) {
    const std::vector<std::vector<std::string>> commands = {
        {"export"},
        {"export", "--names", "--item", "HMIACCESSCODE"},
        {"show", "HMIACCESSCODE", "HMIPRIVATECODE"},
        {"show", "HMIACCESSCODE", "HMIPRIVATECODE", "--format", "json"},
        {"menu", "menu_Lock"},
        {"menu", "menu_Lock", "--format", "json"},
        {"menu", "menu_Lock", "--format", "dot"},
        {"run", "rd_HMIACCESSCODE"},
        {"run", "rd_HMIACCESSCODE", "--format", "json"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(::testing::PrintToString(c));
        Result r = run(with(c));
        // Without this check a command that failed before printing would pass the searches below.
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_FALSE(has(r.out, "8642") || has(r.err, "8642")) << r.out;
        EXPECT_FALSE(has(r.out, "7531") || has(r.err, "7531")) << r.out;
    }
    json masked = exported(with({"export", "--item", "HMIACCESSCODE"}));
    EXPECT_EQ(masked["state"]["HMIACCESSCODE"], "***");
    // A variable without a "value" passes too, since the default is the mask itself; a plain
    // number fails.
    EXPECT_EQ(masked["variables"]["HMIACCESSCODE"].value("value", json("***")), "***");

    json shown = exported(with({"export", "--show-secrets", "--item", "HMIACCESSCODE"}));
    EXPECT_EQ(shown["state"]["HMIACCESSCODE"], 8642);
    EXPECT_EQ(shown["state"]["HMIPRIVATECODE"], 7531);
}

TEST_F(DdhostSecrets, ARefusedOrMisfitSecretValueIsNeverEchoed) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string secret;  // must not appear on stderr
        std::string part;    // must appear
    };
    const fs::path state = file("state.json", R"({"HMIACCESSCODE": 987654321098765432109876})");
    // 98765 only draws a warning (exit 0), while 98765432109876543210, above the 64-bit limit of
    // 18446744073709551615, ends the command with exit 2. "true" is searched for with its quotes
    // because the message itself says "not true or false".
    const std::vector<Case> cases = {
        {{"show", "HMIACCESSCODE", "--set", "HMIACCESSCODE=98765"}, 0, "98765", "HMIACCESSCODE = *** does not fit"},
        {{"show", "HMIACCESSCODE", "--set", "HMIACCESSCODE=98765432109876543210"},
         2,
         "98765432109876543210",
         "--set HMIACCESSCODE: the value does not fit"},
        {{"show", "HMIPRIVATECODE", "--set", "HMIPRIVATECODE=true"}, 2, "\"true\"", "not true or false"},
        {{"show", "HMIACCESSCODE", "--state", state.string()}, 1, "987654321098765432109876", "the value"},
        {{"edit", "HMIACCESSCODE", "abc12"}, 1, "abc12", "HMIACCESSCODE: the value is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Result r = run(c.args);
        EXPECT_EQ(r.exit, c.exit) << r.err;
        EXPECT_FALSE(has(r.err, c.secret)) << r.err;
        EXPECT_FALSE(has(r.out, c.secret)) << r.out;
        EXPECT_TRUE(has(r.err, c.part)) << r.err;
    }
}

TEST_F(DdhostSecrets, ADeviceImageKeepsTheCodesPrivately) {
    const fs::path image = dir_ / "image.json";
    Result r = run(with({"edit", "HMIPRIVATECODE", "2468", "--save-device", image.string()}, {}));
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_FALSE(has(r.out, "2468")) << r.out;
    EXPECT_TRUE(has(slurp(image), "HMIPRIVATECODE")) << "the image holds the device's codes";
    // The mask leaves only group and other bits: 0600 gives none, 0640 would leave the group's
    // read bit and fail.
    EXPECT_EQ(fs::status(image).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

}  // namespace
