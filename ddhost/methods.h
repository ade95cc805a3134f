// ddhost run and ddhost edit: a method, or the road of one edit, against the
// simulated device, with its transcript (or, for run, its calls as JSON:
// run_document.h) on standard output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ddhost/host.h"
#include "refkernel/device_link.h"
#include "refkernel/methods.h"

namespace zeb::ddhost {

struct DeviceOptions {
    std::optional<std::filesystem::path> image;  // start from this image, else from the kernel's values
    std::optional<std::filesystem::path> save;   // keep the image here afterwards
    std::vector<std::string> responds;           // COMMAND=CODE: the device answers COMMAND with CODE
};

struct DialogOptions {
    std::vector<std::string> answers;  // prompt answers, in order
    int abort_at = 0;                  // the Nth QueryAbort reports an abort (0: never)
    std::string language = "en";
    bool interactive = false;  // dialogs on the terminal instead of answers
};

// How `run` runs its method and what it prints.
struct RunMode {
    std::string format = "text";  // text: the transcript; json: the calls (ddhost-run/1)
    bool in_abort = false;        // run as an abort method
    std::string action_of;        // run as a read or write action of this variable
};

// Checks the options that need no component (language, abort step).
void checkDialogOptions(const DialogOptions& dialogs);

// The forced response codes of --respond, by command number. Throws
// Failure for a malformed value or a code outside 0 to 255.
std::map<std::int16_t, std::uint8_t> parseResponds(const std::vector<std::string>& responds);

void runMethodCommand(Session& session, const std::string& method, const DeviceOptions& device,
                      const DialogOptions& dialogs, std::ostream& out, const RunMode& mode = {});
void editCommand(Session& session, const std::string& variable, const std::string& value, const DeviceOptions& device,
                 const DialogOptions& dialogs, std::ostream& out);

// The device of --device (else the kernel's values) linked to the session's
// kernel, as run and edit have it, for commands that read and write it
// without a method: dialogs of the actions that run after every reply are
// answered with the offered values.
class DeviceConnection {
public:
    DeviceConnection(Session& session, const DeviceOptions& device);
    ~DeviceConnection();
    ref::DeviceLink& link();
    const ref::RunOptions& options() const;
    // Writes the device's image to --save-device, when given.
    void save() const;

    struct Bench;  // methods.cpp: run and edit share it

private:
    std::unique_ptr<Bench> bench_;
    DeviceOptions device_;
};

}  // namespace zeb::ddhost
