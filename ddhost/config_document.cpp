// The configuration file: ddhost-config/1 written and read.
#include <fstream>
#include <sstream>

#include "ddhost/config.h"
#include "ddhost/file_write.h"

namespace zeb::ddhost {

using nlohmann::json;

namespace {

// The largest configuration file that is read.
constexpr std::uintmax_t kMaxConfigBytes = std::uintmax_t{16} << 20;

}  // namespace

// The variables keep their order, as they are an array, while the keys of each object come out
// sorted by name. The same configuration therefore gives the same text.
std::string configText(const ConfigFile& config) {
    json doc = json::object();
    doc["format"] = kConfigFormat;
    doc["device"] = config.device;
    doc["component"] = config.component;
    json vars = json::array();
    for (const ConfigEntry& e : config.variables)
        vars.push_back(json{{"name", e.name}, {"value", e.value}, {"unit", e.unit}, {"label", e.label}});
    doc["variables"] = std::move(vars);
    return doc.dump(2) + "\n";
}

ConfigFile readConfig(const std::filesystem::path& file) {
    const std::string where = file.string();
    std::error_code ec;
    // The error code argument keeps the test from throwing, so a missing file and a directory both
    // end in this message.
    if (!std::filesystem::is_regular_file(file, ec))
        throw Failure("cannot read configuration " + where + ": not a readable file");
    // Tested before the contents are loaded into memory. A file of exactly 16777216 bytes is still
    // accepted.
    if (std::filesystem::file_size(file, ec) > kMaxConfigBytes)
        throw Failure("cannot read configuration " + where + ": larger than 16 MiB");
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (!in && !in.eof()) throw Failure("cannot read configuration " + where);
    return parseConfig(buffer.str(), where);
}

ConfigFile parseConfig(const std::string& text, const std::string& where) {
    // Repeated here because a text can also come directly, without passing through readConfig.
    if (text.size() > kMaxConfigBytes) throw Failure("cannot read configuration " + where + ": larger than 16 MiB");
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        throw Failure(where + ": malformed JSON: " + e.what());
    }
    // The object test has to come first, since value() throws on anything else. A missing format
    // reads as null and is refused like a wrong one.
    if (!doc.is_object() || doc.value("format", json()) != kConfigFormat)
        throw Failure(where + ": not a configuration file (\"format\": \"" + std::string(kConfigFormat) + "\")");
    ConfigFile config;
    // Device and component may be absent and then stay empty objects; a download later reports the
    // missing identity keys as problems.
    if (doc.contains("device")) {
        if (!doc["device"].is_object()) throw Failure(where + ": \"device\" must be an object");
        config.device = doc["device"];
    }
    if (doc.contains("component")) {
        if (!doc["component"].is_object()) throw Failure(where + ": \"component\" must be an object");
        config.component = doc["component"];
    }
    // The list is required but may be empty.
    if (!doc.contains("variables") || !doc["variables"].is_array())
        throw Failure(where + ": \"variables\" must be an array");
    std::size_t i = 0;
    for (const json& v : doc["variables"]) {
        // Counted from 0, so the third entry is reported as variables[2].
        const std::string at = where + ": variables[" + std::to_string(i++) + "]";
        // Checks the shape alone. Unknown names, duplicates and values of the wrong type pass here
        // and are found by downloadConfig, which has the description at hand.
        if (!v.is_object() || !v.contains("name") || !v["name"].is_string() || !v.contains("value"))
            throw Failure(at + ": expected an object with \"name\" (a text) and \"value\"");
        ConfigEntry e;
        e.name = v["name"].get<std::string>();
        e.value = v["value"];
        // Unit and label are optional; one that is not a text is ignored and stays empty.
        if (v.contains("unit") && v["unit"].is_string()) e.unit = v["unit"].get<std::string>();
        if (v.contains("label") && v["label"].is_string()) e.label = v["label"].get<std::string>();
        config.variables.push_back(std::move(e));
    }
    return config;
}

void writeConfigFile(const std::filesystem::path& file, const std::string& text) {
    try {
        host::writeFile(file, text, host::WriteOptions{"configuration", 0666, true});
    } catch (const std::runtime_error& e) {
        // Turned into Failure, the type that the other functions here throw, with the message
        // unchanged.
        throw Failure(e.what());
    }
}

}  // namespace zeb::ddhost
