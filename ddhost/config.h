// Offline configuration: a device's configuration saved to a file (format
// ddhost-config/1, docs/config-format.md), put into a device, and two
// configurations compared.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ddhost/methods.h"

namespace zeb::ddhost {

inline constexpr const char* kConfigFormat = "ddhost-config/1";
// The menu whose variables (with the menus below it) make a configuration.
inline constexpr const char* kUploadMenu = "upload_variables";

struct ConfigEntry {
    std::string name;
    nlohmann::json value;
    std::string unit, label;  // multilingual, as the component gives them
};

struct ConfigFile {
    nlohmann::json device = nlohmann::json::object();     // identity, by the variables' names
    nlohmann::json component = nlohmann::json::object();  // name, version, device, description
    std::vector<ConfigEntry> variables;
};

// The document as JSON text (ending in a newline).
std::string configText(const ConfigFile& config);
// Reads and checks the document's shape. Throws Failure naming the file.
ConfigFile readConfig(const std::filesystem::path& file);
// The same for a document's text; `where` names it in messages.
ConfigFile parseConfig(const std::string& text, const std::string& where);
// The text written aside and renamed over `file`.
void writeConfigFile(const std::filesystem::path& file, const std::string& text);

// The configuration read from the device now: identity, then every variable
// of the upload list. Throws Failure when the device refuses a read.
ConfigFile uploadConfig(Session& session, DeviceConnection& device);

struct DownloadOptions {
    bool dryRun = false;
};
void downloadCommand(Session& session, const DeviceOptions& device, const std::filesystem::path& file,
                     const DownloadOptions& options, std::ostream& out);
// The download of a configuration (`where` names it) into a connected
// device: the whole file checked first; a file with any problem is refused
// (one line per problem on `err`, then Failure) and nothing is written.
// What was written goes to `out`; on a write the device refuses, what was
// and was not written goes to `err`, then Failure.
void downloadConfig(Session& session, DeviceConnection& device, const ConfigFile& config, const std::string& where,
                    const DownloadOptions& options, std::ostream& out, std::ostream& err);

// Exit status of diff: equal or not.
inline constexpr int kDiffEqual = 0;
inline constexpr int kDiffDiffers = 1;
// Compares A with B ("-": the device) and prints what differs; returns
// kDiffEqual or kDiffDiffers.
int diffCommand(Session& session, const DeviceOptions& device, const std::string& a, const std::string& b,
                const std::string& lang, const std::string& format, std::ostream& out);
// The differences of two configurations: {equal, device: [{name, a, b}],
// variables: [{name, label, a, b}]}, each side {value, shown, unit} or null.
nlohmann::json diffConfigs(Session& session, const ConfigFile& a, const ConfigFile& b, const std::string& lang);

}  // namespace zeb::ddhost
