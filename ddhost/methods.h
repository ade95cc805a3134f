// ddhost run and ddhost edit: a method, or the road of one edit, against the
// simulated device, with its transcript on standard output.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ddhost/host.h"

namespace zeb::ddhost {

struct DeviceOptions {
    std::optional<std::filesystem::path> image;  // start from this image, else the built-in default device
    std::optional<std::filesystem::path> save;   // keep the image here afterwards
};

struct DialogOptions {
    std::vector<std::string> answers;  // prompt answers, in order
    int abort_at = 0;                  // abort at this step (0: never)
    std::string language = "en";
    bool interactive = false;          // dialogs on the terminal instead of answers
};

// Checks the options that need no component (language, abort step).
void checkDialogOptions(const DialogOptions& dialogs);

void runMethodCommand(Session& session, const std::string& method, const DeviceOptions& device,
                      const DialogOptions& dialogs, std::ostream& out);
void editCommand(Session& session, const std::string& variable, const std::string& value, const DeviceOptions& device,
                 const DialogOptions& dialogs, std::ostream& out);

}  // namespace zeb::ddhost
