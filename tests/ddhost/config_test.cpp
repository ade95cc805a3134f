// Offline configuration as a user meets it: a device's configuration
// uploaded to a file, downloaded into another device, compared, and a bad
// file refused whole with the device untouched.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/ddhost/ddhost_process.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

using zeb::test::Ddhost;
using zeb::test::Result;
using zeb::test::slurp;

// The unnamed namespace keeps this apart from the helper of the same name in the command line
// tests.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A device in these tests is a JSON image file, read through --device and written back through
// --save-device, so its state can be prepared and inspected without hardware. device() makes an
// image, upload() turns an image into a configuration file, and the two static helpers edit a
// parsed configuration before it is downloaded. All the files live in dir_.
class Config : public Ddhost {
protected:
    // The default device's image, changed by `changes`.
    fs::path device(const std::string& name, const json& changes = json::object()) {
        const fs::path p = dir_ / name;
        // The default image is made once per folder, by an upload that names no device but saves
        // the one it used. Later calls in the same test reuse it, so all devices of a test start
        // from the same values.
        if (!fs::exists(dir_ / "default-image.json")) {
            Result r = run({"upload", "--save-device", (dir_ / "default-image.json").string()});
            // EXPECT, not ASSERT, because a fatal assertion returns without a value and so
            // compiles only in a function returning void.
            EXPECT_EQ(r.exit, 0) << r.err;
        }
        json image = json::parse(slurp(dir_ / "default-image.json"));
        // update() replaces the named variables and keeps the rest. A name missing from the image
        // would be added, not reported.
        image.update(changes);
        file(name, image.dump(2));
        return p;
    }
    fs::path upload(const fs::path& image, const std::string& name) {
        const fs::path out = dir_ / name;
        Result r = run({"upload", "--device", image.string(), "-o", out.string()});
        EXPECT_EQ(r.exit, 0) << r.err;
        // With -o the document goes to the file alone, so stdout must stay empty.
        EXPECT_EQ(r.out, "");
        return out;
    }
    // The configuration with `first` before every other entry and `last`
    // after them (entries of the same names left out in between).
    static json reorderedConfig(const json& config, const std::vector<json>& first, const std::vector<json>& last) {
        // The entries passed in are usually changed copies, so the originals of the same names are
        // dropped, or the file would hold duplicates. With first {value} and last {assign, unit},
        // the result is value, the 30 untouched entries of 33 in their old order, then assign and
        // unit.
        std::set<std::string> moved;
        for (const auto* group : {&first, &last})
            for (const json& e : *group) moved.insert(e["name"].get<std::string>());
        // Starts from a full copy so that the format and device sections carry over; only the list
        // of variables is rebuilt.
        json out = config;
        out["variables"] = json::array();
        for (const json& e : first) out["variables"].push_back(e);
        for (const json& v : config["variables"])
            if (!moved.count(v["name"].get<std::string>())) out["variables"].push_back(v);
        for (const json& e : last) out["variables"].push_back(e);
        return out;
    }
    // Returns a reference into the array, so assigning through it edits the configuration in
    // place, while storing it in a json makes an independent copy. Do not hold the reference
    // across a push_back or erase, which can move the entries. With duplicates the first one is
    // returned.
    static json& entry(json& config, const std::string& name) {
        for (json& v : config["variables"])
            if (v["name"] == name) return v;
        // Throws so that a misspelt name fails the test; indexing by a missing name would quietly
        // create an entry.
        throw std::runtime_error("no entry " + name);
    }
};

}  // namespace

TEST_F(Config, UploadDownloadUploadGivesTheSameFile) {
    // One change of each sort: a selector, a unit, a display row, real numbers and a text. The
    // access code is set only to show below that it stays out of the file.
    const fs::path changed = device("changed.json", {{"CURROUTPASSIGN", 5},
                                                     {"SYSUNITVOLFLOW", 3},
                                                     {"HMIASSIGNLINE2", 12},
                                                     {"CURROUTPASSIGNEDVAL20MA", 42.5},
                                                     {"HMIDAMPING", 7.0},
                                                     {"tag", "FT-9"},
                                                     {"HMIACCESSCODE", 4711}});
    const fs::path a = upload(changed, "a.json");
    const std::string text = slurp(a);
    json config = json::parse(text);
    EXPECT_EQ(config["format"], "ddhost-config/1");
    EXPECT_EQ(config["device"]["device_type"], 42);
    EXPECT_EQ(config["device"]["tag"], "FT-9");
    // The size of the whole configuration. The plan in a later test relies on the same total: 4
    // values to write and 29 already equal make 33.
    EXPECT_EQ(config["variables"].size(), 33u);
    EXPECT_EQ(entry(config, "CURROUTPASSIGN")["value"], 5);
    EXPECT_TRUE(has(entry(config, "CURROUTPASSIGN")["label"], "|en|"));
    // Searches the raw text, not one entry, so neither the name nor the value of the access code
    // can hide in some other field.
    EXPECT_FALSE(has(text, "HMIACCESSCODE"));
    EXPECT_FALSE(has(text, "4711"));
    // Without -o the same document goes to standard output.
    EXPECT_EQ(run({"upload", "--device", changed.string()}).out, text);

    const fs::path fresh = device("fresh.json");
    // Reading and saving the same path makes the image behave like a real device: the next command
    // finds what this one wrote.
    Result d = run({"download", a.string(), "--device", fresh.string(), "--save-device", fresh.string()});
    ASSERT_EQ(d.exit, 0) << d.err;
    EXPECT_TRUE(has(d.out, "written CURROUTPASSIGN: 2 -> 5")) << d.out;
    EXPECT_TRUE(has(d.out, "every value as in the file")) << d.out;
    // Compares text, not parsed JSON, so the order of entries and the form of numbers must survive
    // the round trip too. It also means the file can hold nothing that changes from run to run,
    // such as the time of the upload.
    EXPECT_EQ(slurp(upload(fresh, "b.json")), text);

    // Downloading it again writes nothing.
    d = run({"download", a.string(), "--device", fresh.string(), "--dry-run"});
    ASSERT_EQ(d.exit, 0) << d.err;
    // The device already holds each value of the file, so nothing is left to write. The run is dry
    // and saves no image.
    EXPECT_TRUE(has(d.out, "plan: 0 values to write")) << d.out;
}

TEST_F(Config, AFileWithAnyProblemIsRefusedWholeAndTheDeviceIsUnchanged) {
    const fs::path a = upload(device("source.json"), "a.json");
    const json good = json::parse(slurp(a));
    struct Case {
        const char* what;
        // Spoils a configuration that is otherwise acceptable, so each row brings one problem of
        // its own.
        std::function<void(json&)> change;
        const char* line;  // expected on stderr
    };
    // The limits come from the device's own description: 1000.0 exceeds a maximum of 100, and 99
    // is not among the languages offered. The "missing" row erases entry 0 and so depends on
    // CURROUTPASSIGN being the first variable in an uploaded file.
    const std::vector<Case> cases = {
        {"out of range", [](json& c) { entry(c, "HMIDAMPING")["value"] = 1000.0; },
         "HMIDAMPING = 1000.0: above the maximum 100"},
        {"row not offered", [](json& c) { entry(c, "HMILANGUAGE")["value"] = 99; },
         "HMILANGUAGE = 99: not an offered row"},
        {"not a number", [](json& c) { entry(c, "HMIDAMPING")["value"] = "fast"; }, "HMIDAMPING = \"fast\": "},
        {"unknown name",
         [](json& c) {
             // An unknown name is refused, not skipped, though the other entries could be
             // downloaded without it.
             c["variables"].push_back({{"name", "NOSUCHVARIABLE"}, {"value", 1}});
         },
         "NOSUCHVARIABLE = 1: no variable of that name"},
        {"access code",
         [](json& c) {
             // This variable exists in the device, so it is refused for what it is, not as an
             // unknown name.
             c["variables"].push_back({{"name", "HMIACCESSCODE"}, {"value", 1}});
         },
         "HMIACCESSCODE: access codes are never part of a configuration"},
        {"duplicate",
         [](json& c) {
             // The second entry is identical to the first, so there is no conflict of values; the
             // repetition alone is enough for a refusal.
             const json copy = entry(c, "HMIFORMAT");
             c["variables"].push_back(copy);
         },
         "HMIFORMAT = "},
        {"missing", [](json& c) { c["variables"].erase(0); }, "CURROUTPASSIGN: missing from the file"},
        {"other device type", [](json& c) { c["device"]["device_type"] = 43; }, "device_type = 43: the device has 42"},
    };
    const fs::path target = device("target.json", {{"HMIFORMAT", 2}});
    const std::string before = slurp(target);
    for (const Case& c : cases) {
        // A fresh copy for each row, so problems do not pile up and the count stays at one.
        json bad = good;
        entry(bad, "HMILCDCONTRAST")["value"] = 60.0;  // a good change beside the bad one
        c.change(bad);
        const fs::path f = file("bad.json", bad.dump(2));
        Result r = run({"download", f.string(), "--device", target.string(), "--save-device", target.string()});
        EXPECT_EQ(r.exit, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_TRUE(has(r.err, std::string("ddhost: ") + c.line)) << c.what << ": " << r.err;
        // The count pins two things: the good contrast change is not reported, and the one bad
        // entry does not set off further complaints.
        EXPECT_TRUE(has(r.err, "refused, 1 problem; nothing was written")) << c.what << ": " << r.err;
        // Had the good entry been written before the bad one was found, the saved image would
        // differ. The unchanged text also means the next row starts from the same device.
        EXPECT_EQ(slurp(target), before) << c.what;
    }
}

TEST_F(Config, UnitsAndAssignmentsAreWrittenBeforeTheValuesInThem) {
    const fs::path a = upload(device("source.json"), "a.json");
    json config = json::parse(slurp(a));
    // The value first, its assignment and unit last: the order of the file is not the order of writing.
    json value = entry(config, "CURROUTPASSIGNEDVAL20MA");
    // Changes a copy; the entry inside config keeps its old value until reorderedConfig leaves it
    // out in favour of this one.
    value["value"] = 12.5;
    json assign = entry(config, "CURROUTPASSIGN");
    assign["value"] = 5;
    json unit = entry(config, "SYSUNITVOLFLOW");
    unit["value"] = 3;
    entry(config, "HMIASSIGNLINE2")["value"] = 12;  // the bar graph of volume flow, offered in volume mode
    const fs::path f = file("reordered.json", reorderedConfig(config, {value}, {assign, unit}).dump(2));
    const fs::path target = device("target.json");

    Result plan = run({"download", f.string(), "--device", target.string(), "--dry-run"});
    ASSERT_EQ(plan.exit, 0) << plan.err;
    // The whole output is compared, so the order counts: the file lists the 20 mA value first, yet
    // it is planned third, after the assignment and the unit that give it its meaning. The arrows
    // show the device's present value and the one from the file.
    EXPECT_EQ(plan.out,
              "plan: 4 values to write, 29 already as in the file\n"
              "write CURROUTPASSIGN: 2 -> 5\n"
              "write SYSUNITVOLFLOW: 6 -> 3\n"
              "write CURROUTPASSIGNEDVAL20MA: 3000.0 -> 12.5\n"
              "write HMIASSIGNLINE2: 11 -> 12\n");

    Result d = run({"download", f.string(), "--device", target.string(), "--save-device", target.string()});
    ASSERT_EQ(d.exit, 0) << d.err;
    json after = json::parse(slurp(upload(target, "b.json")));
    EXPECT_EQ(entry(after, "CURROUTPASSIGNEDVAL20MA")["value"], 12.5);
    // Only the copy was edited, so config still holds the unit the source had under its old
    // assignment. After the switch from 2 to 5 the device must report another unit, which shows
    // that 12.5 was not stored under the old one.
    EXPECT_NE(entry(after, "CURROUTPASSIGNEDVAL20MA")["unit"], entry(config, "CURROUTPASSIGNEDVAL20MA")["unit"]);
}

// The device reads a mass-flow value in the unit selected when it is
// written, and refuses one beyond its sensor's largest flow (2000 t/h): a
// file that changes the unit to g/h and the 100% value to 500 t/h in grams
// downloads only because the unit goes first. Written alone, before the
// unit, the same value (500000 t/h in kg/h) is refused.
TEST_F(Config, AValueInAUnitTheFileChangesIsWrittenAfterItsUnit) {
    const fs::path a = upload(device("source.json"), "a.json");
    json config = json::parse(slurp(a));
    json value = entry(config, "HMIHUNDREDPERCENTMASSFLOW");
    value["value"] = 5e8;
    json unit = entry(config, "SYSUNITMASSFLOW");
    // Fatal, because the test proves something only when the device starts in kg/h, where 5e8 is
    // too large. From another unit the early write below might be accepted.
    ASSERT_EQ(unit["value"], 6);  // kg/h
    unit["value"] = 2;            // g/h
    const fs::path f = file("grams.json", reorderedConfig(config, {value}, {unit}).dump(2));

    // The lone write gets a device of its own, so it cannot affect the download that follows.
    const fs::path early = device("early.json");
    Result refused =
        run({"edit", "HMIHUNDREDPERCENTMASSFLOW", "5e8", "--device", early.string(), "--save-device", early.string()});
    // Both streams are searched, since the test fixes only that the response code is reported, not
    // where.
    EXPECT_TRUE(has(refused.out + refused.err, "response 3")) << refused.out << refused.err;
    EXPECT_NE(json::parse(slurp(early))["HMIHUNDREDPERCENTMASSFLOW"], 5e8);

    const fs::path target = device("target.json");
    Result d = run({"download", f.string(), "--device", target.string(), "--save-device", target.string()});
    ASSERT_EQ(d.exit, 0) << d.err;
    // One string spans both lines, so it matches only when the unit is written immediately before
    // the value.
    EXPECT_TRUE(has(d.out, "written SYSUNITMASSFLOW: 6 -> 2\nwritten HMIHUNDREDPERCENTMASSFLOW:")) << d.out;
    const json image = json::parse(slurp(target));
    EXPECT_EQ(image["SYSUNITMASSFLOW"], 2);
    // The image keeps the number as expressed in the selected unit: 5e8 in g/h, not converted back
    // to kg/h.
    EXPECT_EQ(image["HMIHUNDREDPERCENTMASSFLOW"], 5e8);
}

TEST_F(Config, ARefusedWriteStopsTheDownloadAndSaysWhatWasWritten) {
    // Two differences from the default device, so the download has two writes: one that succeeds
    // and then one that is refused.
    const fs::path a = upload(device("source.json", {{"HMIDAMPING", 9.0}, {"tag", "FT-9"}}), "a.json");
    const fs::path target = device("target.json");
    // The parameter goes through command 175, the tag through command 18, which the device refuses.
    Result r = run(
        {"download", a.string(), "--device", target.string(), "--save-device", target.string(), "--respond", "18=7"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "");
    // The newline closes the list, so HMIDAMPING must be the last name in it and the tag cannot
    // follow.
    EXPECT_TRUE(has(r.err, "ddhost: written: HMIDAMPING\n")) << r.err;
    EXPECT_TRUE(has(r.err, "ddhost: not written: tag\n")) << r.err;
    EXPECT_TRUE(has(r.err, "tag = \"FT-9\": the device refused it: response 7 (In write protect mode)")) << r.err;
    // Unlike a file refused before writing, a download stopped midway is not rolled back: the
    // image is saved with the damping at 9.0 and the tag still at its default.
    const json image = json::parse(slurp(target));
    EXPECT_EQ(image["HMIDAMPING"], 9.0);
    EXPECT_EQ(image["tag"], "FT-1021");
}

TEST_F(Config, DiffShowsTheEditAndWhatItChanged) {
    const fs::path a = upload(device("before.json"), "a.json");
    const fs::path b = upload(device("after.json", {{"CURROUTPASSIGN", 5}}), "b.json");
    // The exit codes follow the usual diff tools: 0 for no difference, 1 for some. So 1 further
    // down is the expected answer, not a failure.
    Result same = run({"diff", a.string(), a.string()});
    EXPECT_EQ(same.exit, 0) << same.err;
    EXPECT_EQ(same.out, "");

    Result r = run({"diff", a.string(), b.string()});
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_TRUE(has(r.out, "CURROUTPASSIGN (")) << r.out;
    // Exactly the entries whose value or unit differ between the two files.
    const json x = json::parse(slurp(a)), y = json::parse(slurp(b));
    std::set<std::string> expected;
    // Pairs the entries by index, which needs both uploads to list the same variables in the same
    // order. Whole entries are compared, so a changed unit counts even where the value is equal.
    for (std::size_t i = 0; i < x["variables"].size(); ++i)
        if (x["variables"][i] != y["variables"][i]) expected.insert(x["variables"][i]["name"].get<std::string>());
    EXPECT_GT(expected.size(), 1u);  // the assignment and the units that follow it
    // Takes the output directly without checking the exit code, which is 1 here because the files
    // differ.
    json j = json::parse(run({"diff", a.string(), b.string(), "--format", "json"}).out);
    EXPECT_EQ(j["equal"], false);
    std::set<std::string> shown;
    for (const json& d : j["variables"]) shown.insert(d["name"].get<std::string>());
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(j["device"].empty());

    // The device as one side; a file that cannot be read is a failure of its own.
    EXPECT_EQ(run({"diff", a.string(), "-"}).exit, 0);
    // --set changes the device side before the comparison, so the same pair that was equal now
    // differs.
    EXPECT_EQ(run({"diff", a.string(), "-", "--set", "CURROUTPASSIGN=5"}).exit, 1);
    Result missing = run({"diff", a.string(), (dir_ / "none.json").string()});
    // A code apart from 1, so a script can tell an unreadable file from a real difference.
    EXPECT_EQ(missing.exit, 4);
    EXPECT_EQ(missing.out, "");
}

TEST_F(Config, WhyNamesTheValuesThatDecided) {
    Result unit = run({"why", "CURROUTPASSIGNEDVAL04MA", "--set", "CURROUTPASSIGN=5"});
    ASSERT_EQ(unit.exit, 0) << unit.err;
    // With the assignment at 5 the unit comes from the volume flow unit variable. The answer has
    // to name both links of the chain, the selector and the variable it selects, each with its
    // value.
    EXPECT_TRUE(has(unit.out, "selector CURROUTPASSIGN = 5 (VOLUME FLOW); unit variable SYSUNITVOLFLOW = 6"))
        << unit.out;

    Result valid = run({"why", "FREQOUTPSTARTVAL"});
    ASSERT_EQ(valid.exit, 0) << valid.err;
    // The default device is asked here, with nothing set. The rule's inputs are listed with their
    // values, so a reader sees which ones to change to make the variable valid.
    EXPECT_TRUE(has(valid.out,
                    "validity: not valid - the validity rule of FREQOUTPSTARTVAL, which read "
                    "HWBLOCKTABLEENTRY2 = 68, PULSEFREQOUTPOPERATIONMODE = 1 (FREQUENCY), "
                    "FREQOUTPASSIGN = 2 (MASS FLOW)"))
        << valid.out;

    json rows = exported({"why", "HMIASSIGNLINE2", "--format", "json", "--set", "CURROUTPASSIGN=5"});
    EXPECT_EQ(rows["format"], "ddhost-why/1");
    std::vector<int> offered;
    for (const json& r : rows["rows"]["offered"]) offered.push_back(r["value"]);
    // The full list in order, so an extra or missing row fails. It contains 12, the row that the
    // reordered download above could write only once the assignment was 5.
    EXPECT_EQ(offered, (std::vector<int>{0, 4, 7, 8, 9, 10, 12}));
    EXPECT_EQ(rows["rows"]["conditions"][0]["read"][0]["name"], "CURROUTPASSIGN");
    EXPECT_EQ(rows["writability"]["access_state"]["value"], 1);

    // A value guarded by the access state; a menu entry by a hardware block; a mistyped name.
    json menu = exported({"why", "MainMenuVelqor40_Menu", "--format", "json", "--set", "HWBLOCKTABLEENTRY3=0"});
    bool guarded = false;
    // contains() has to come first: on a const json, indexing a key that is absent is undefined.
    // Entries without a guard are passed over.
    for (const json& e : menu["entries"])
        if (e.contains("read_before") && e["read_before"][0]["name"] == "HWBLOCKTABLEENTRY3")
            guarded = e["entry"] != "stateRelOutpBlock6_Menu";
    EXPECT_TRUE(guarded) << menu.dump(1);
    Result typo = run({"why", "CURROUTPASIGN"});
    // A mistyped name is a usage error here as in the other commands, not an empty explanation.
    EXPECT_EQ(typo.exit, 2);
    EXPECT_TRUE(has(typo.err, "did you mean")) << typo.err;
    // Access codes are never shown.
    Result secret = run({"why", "HMIACCESSCODE", "--set", "HMIACCESSCODE=4711"});
    // Asking about an access code is not an error; the command answers, and only the value is
    // withheld.
    EXPECT_EQ(secret.exit, 0) << secret.err;
    EXPECT_FALSE(has(secret.out, "4711"));
}
