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
#include "device/model.h"
#include "refkernel/device_link.h"
#include "refkernel/methods.h"

namespace zeb::ddhost {

struct DeviceOptions {
    // An image file to start from (else the kernel's values), or a device on
    // the wire (device_address.h).
    std::optional<std::filesystem::path> image;
    std::optional<std::filesystem::path> save;  // keep the image here afterwards
    std::vector<std::string> responds;          // COMMAND=CODE: the device answers COMMAND with CODE
};

struct DialogOptions {
    std::vector<std::string> answers;  // prompt answers, in order
    int abort_at = 0;                  // the Nth QueryAbort reports an abort (0: never)
    std::string abort_at_step;         // else the user aborts at the dialog that shows this
    std::string language = "en";
    bool interactive = false;  // dialogs on the terminal instead of answers
    bool verbose = false;      // the text shows every call, not only dialogs, commands and a summary
};

// How `run` and `edit` run and what they print.
struct RunMode {
    // text: the transcript; json: the calls (ddhost-run/1) or the edit (ddhost-edit/1)
    std::string format = "text";
    bool in_abort = false;  // run as an abort method
    std::string action_of;  // run as a read or write action of this variable
};

// The device's values: the image file of `device`, else the kernel's own
// values. Throws Failure for a file that cannot be read or names no variable.
device::Image loadImage(Session& session, const DeviceOptions& device);
// Writes the image as JSON beside `file` and renames it over `file`.
void saveImage(const device::Image& image, const std::filesystem::path& file);

// Checks the options that need no component (language, abort step).
void checkDialogOptions(const DialogOptions& dialogs);
// Sets --abort-at from its text: the number of an abort query, else the
// step to abort at (what a dialog shows).
void setAbortAt(DialogOptions& dialogs, const std::string& text);

// The forced response codes of --respond, by command number; COMMAND is a
// number or one of `commands` (number to name). Throws Failure for a
// malformed value, an unknown name (listing the names) or a code outside 0
// to 255.
std::map<std::int16_t, std::uint8_t> parseResponds(const std::vector<std::string>& responds,
                                                   const std::map<std::int16_t, std::string>& commands = {});

void runMethodCommand(Session& session, const std::string& method, const DeviceOptions& device,
                      const DialogOptions& dialogs, std::ostream& out, const RunMode& mode = {});
void editCommand(Session& session, const std::string& variable, const std::string& value, const DeviceOptions& device,
                 const DialogOptions& dialogs, std::ostream& out, const RunMode& mode = {});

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
