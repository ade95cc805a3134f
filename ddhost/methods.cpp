/*
 * Runs a method or edits a variable against a device, which is either simulated from an image of
 * values or reached over HART-IP. A Bench ties together the device, the link to it, the user who
 * answers prompts and the run options; both commands build one, and DeviceConnection keeps one for
 * callers that talk to the device directly. A command first checks its arguments, then builds the
 * Bench, copies the kernel's values, runs, looks at how the answers were used, saves the image if
 * asked, and reports what changed. Mistakes in the call are thrown as UsageError and failures of
 * the run as Failure.
 */
#include "ddhost/methods.h"
#include "ddhost/why.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "ddhost/device_address.h"
#include "ddhost/file_write.h"
#include "ddhost/run_document.h"
#include "refkernel/edit.h"
#include "refkernel/hartip_device.h"
#include "refkernel/transcript.h"

namespace zeb::ddhost {

using nlohmann::json;

// The device's values: the image file, else the kernel's own values.
device::Image loadImage(Session& session, const DeviceOptions& options) {
    // Without a file the device starts out agreeing with the kernel; variables that are empty
    // there are left out of the image.
    if (!options.image) {
        device::Image image;
        for (const auto& [name, value] : session.kernel().values().all())
            if (!value.isEmpty()) image[name] = value;
        return image;
    }
    const std::string where = options.image->string();
    device::Image image;
    for (auto& [name, value] : readValues(*options.image, "device image")) {
        // A name the description does not know stops the load, so a misspelt variable is reported
        // and not ignored.
        if (!session.kernel().items().find(ref::RefKey{name, kKindVariable}))
            throw Failure(where + ": " + noItemNamed(session.kernel(), kKindVariable, "variable", name));
        image[name] = toValue(value, where + ": " + printable(name), ref::isSecret(name));
    }
    return image;
}

// The image holds the device's access codes: a new file is private to the
// user (an existing one keeps its mode). Complete or unchanged.
void saveImage(const device::Image& image, const std::filesystem::path& file) {
    // Starting from an object makes an empty image come out as {} and not as null.
    json doc = json::object();
    for (const auto& [name, value] : image) doc[name] = fromValue(value);
    try {
        host::writeFile(file, jsonText(doc, 2) + "\n", host::WriteOptions{"device image", 0600});
    } catch (const host::WriteError& e) {
        // Callers of this file then have to deal with Failure only, not with the writer's own
        // exception.
        throw Failure(e.what());
    }
}

// What a command needs: the device, its link, the user, the options.
struct DeviceConnection::Bench {
    // The link is built on the port and on the address of this transcript, and is declared after
    // both, so it is destroyed before them. Because link and options hold addresses of what the
    // Bench owns, a Bench has to stay where it was built.
    ref::Transcript transcript;
    std::unique_ptr<device::Device> device;  // the simulated device, unless the device is on the wire
    std::unique_ptr<ref::HartIpDevice> remote;
    std::unique_ptr<ref::DeviceLink> link;
    std::unique_ptr<ref::UserInterface> user;
    ref::ScriptedUser* scripted = nullptr;  // the user, when answers are given in advance
    ref::RunOptions options;

    // The transcript goes to `echo` as it is written, when given.
    Bench(Session& session, const DeviceOptions& d, const DialogOptions& dialogs, std::ostream* echo)
        : transcript(echo, dialogs.verbose) {
        // The command names are asked of the kernel only when there is a --respond to read.
        const auto forced = parseResponds(d.responds, d.responds.empty() ? std::map<std::int16_t, std::string>()
                                                                         : ref::commandNames(session.kernel()));
        device::Port* port = nullptr;
        // The image option has two meanings: text that parses as a HART-IP address selects a
        // device on the wire, anything else is a file. With no image the simulated device is used.
        if (auto address = d.image ? hartIpAddress(d.image->string()) : std::nullopt) {
            if (!forced.empty()) throw UsageError("--respond: only the simulated device can be told what to answer");
            // The two refusals guarantee that a Bench with d.save set has a simulated device; the
            // code that saves the image uses the device pointer without a test.
            if (d.save) throw UsageError("--save-device: a device on the wire keeps its own values");
            ref::ReferenceKernel& kernel = session.kernel();
            // The callback keeps a reference to the session's kernel, so the session has to
            // outlive the Bench.
            remote = std::make_unique<ref::HartIpDevice>(
                *address, [&kernel](const std::string& name) { return ref::wireType(kernel, name); });
            port = remote.get();
        } else {
            device::Image image = loadImage(session, d);
            device = std::make_unique<device::Device>(ref::describeDevice(session.kernel()), std::move(image));
            for (const auto& [command, code] : forced) {
                // A number can be well formed and still name no command of this device, which is
                // only known once the device has been built.
                if (!device->command(command))
                    throw Failure("--respond " + std::to_string(command) + "=" + std::to_string(code) +
                                  ": the description has no command " + std::to_string(command));
                device->respond(command, code);
            }
            port = device.get();
        }
        // Each branch above has set port, to one device or the other, so it is not null here.
        link = std::make_unique<ref::DeviceLink>(session.kernel(), *port, &transcript);
        link->setLanguage(dialogs.language);
        if (dialogs.interactive)
            user = std::make_unique<ref::TerminalUser>(std::cin, std::cerr);
        else
            user = std::make_unique<ref::ScriptedUser>(
                std::deque<std::string>(dialogs.answers.begin(), dialogs.answers.end()), dialogs.abort_at,
                dialogs.abort_at_step);
        // Null for a user at the terminal. Code that asks about refused or unused answers has to
        // test it first.
        scripted = dynamic_cast<ref::ScriptedUser*>(user.get());
        options.user = user.get();
        link->setUser(user.get());
        options.link = link.get();
        options.transcript = &transcript;
        options.language = dialogs.language;
    }
};

namespace {
using Bench = DeviceConnection::Bench;

// After a run or edit: an answer that did not fit its prompt's variable is
// the user's mistake (the run that refused it kept nothing); answers never
// asked for and an abort step never shown are told on stderr.
RunNotes finish(const Bench& bench, const DialogOptions& dialogs) {
    // Called after the run and before the image is saved, so a refused answer leaves the file as
    // it was.
    RunNotes notes;
    notes.exchanges = bench.link->exchanges();
    // A person at the terminal has no list of answers, so nothing can be left over.
    if (!bench.scripted) return notes;
    if (!bench.scripted->refusal().empty()) throw UsageError(bench.scripted->refusal());
    for (const std::string& a : bench.scripted->unused()) notes.unused.push_back(a);
    if (!notes.unused.empty()) {
        std::string list;
        for (const std::string& a : notes.unused) list += (list.empty() ? "" : ", ") + printable(a);
        // Warnings go to stderr and not to the command's output, which may be a JSON document.
        std::cerr << "ddhost: warning: " << notes.unused.size() << " answer" << (notes.unused.size() == 1 ? "" : "s")
                  << " not used (no prompt asked for " << (notes.unused.size() == 1 ? "it" : "them") << "): " << list
                  << '\n';
    }
    if (!dialogs.abort_at_step.empty() && !bench.scripted->abortedAtStep())
        std::cerr << "ddhost: warning: --abort-at " << printable(dialogs.abort_at_step)
                  << ": no dialog of the run showed it; nothing was aborted\n";
    return notes;
}

// Needs values copied before the run; it compares them with what the kernel holds now. "none" is
// printed so that an empty list is not taken for a cut-off output.
void printValuesChanged(Session& session, const ref::ValueMap& before, const std::string& language, std::ostream& out) {
    const auto changed = valuesChanged(session.kernel(), before, session.kernel().values().all(), language);
    out << "values changed:\n";
    for (const std::string& line : changed) out << "  " << line << '\n';
    if (changed.empty()) out << "  none\n";
}

}  // namespace

namespace {
// No one reads the transcript of a connection: it is kept as the trace, so
// that no values are put in words for it.
DialogOptions unseen() {
    DialogOptions d;
    d.verbose = true;
    return d;
}
}  // namespace

// The options are kept beside the Bench because save() needs the file name later. No echo stream
// is given.
DeviceConnection::DeviceConnection(Session& session, const DeviceOptions& device)
    : bench_(std::make_unique<Bench>(session, device, unseen(), nullptr)), device_(device) {}

// Defined here, where Bench is a complete type, as the unique_ptr needs that to delete it.
DeviceConnection::~DeviceConnection() = default;

// The reference is good only as long as the connection lives.
ref::DeviceLink& DeviceConnection::link() { return *bench_->link; }

const ref::RunOptions& DeviceConnection::options() const { return bench_->options; }

// Does nothing when no file was asked for. Otherwise the device is a simulated one, since Bench
// refuses to save for a device on the wire.
void DeviceConnection::save() const {
    if (device_.save) saveImage(bench_->device->image(), *device_.save);
}

// Checks what can be judged without a session, so the commands call it before anything else.
void checkDialogOptions(const DialogOptions& dialogs) {
    const auto known = ref::languages();
    if (std::find(known.begin(), known.end(), dialogs.language) == known.end())
        throw UsageError("--lang " + printable(dialogs.language) + ": expected one of en, de, fr, it, kt");
    if (dialogs.abort_at < 0) throw UsageError("--abort-at: expected the number of an abort query, from 1 (0: never)");
    // Any nonzero abort_at counts here, as 0 means that no abort was asked for.
    if (dialogs.interactive && (!dialogs.answers.empty() || dialogs.abort_at || !dialogs.abort_at_step.empty()))
        throw UsageError("--interactive: answers and aborts come from the terminal, not from --answer or --abort-at");
    for (const std::string& answer : dialogs.answers)
        if (!ref::isUtf8(answer)) throw UsageError("--answer " + printable(answer) + ": not valid UTF-8 text");
}

// Sorts the text into one of two fields and leaves the other as it was. "3" sets abort_at, "12
// bar" becomes the dialog text to look for, and "-3" is refused as a mistyped number; a single "-"
// is refused too.
void setAbortAt(DialogOptions& dialogs, const std::string& text) {
    const auto usage = [] {
        return UsageError(
            "--abort-at: expected the number of an abort query, from 1 (0: never), or what a dialog shows");
    };
    if (text.empty() || !ref::isUtf8(text)) throw usage();
    const bool number = text.find_first_not_of("0123456789") == std::string::npos;
    // Nine digits are at most 999999999, which fits a 32-bit int, so stoi below cannot throw.
    if (number && text.size() > 9) throw usage();
    if (number)
        dialogs.abort_at = std::stoi(text);
    else if (text[0] == '-' && text.find_first_not_of("0123456789", 1) == std::string::npos)
        throw usage();
    else
        dialogs.abort_at_step = text;
}

// Reads each COMMAND=CODE, where the command is a number or one of the given names. "38=7" is
// split at index 2 and stored as out[38] = 7. The names may be an empty map, and then only numbers
// are accepted.
std::map<std::int16_t, std::uint8_t> parseResponds(const std::vector<std::string>& responds,
                                                   const std::map<std::int16_t, std::string>& commands) {
    std::map<std::int16_t, std::uint8_t> out;
    for (const std::string& r : responds) {
        const auto bad = [&](const std::string& why) { return UsageError("--respond " + printable(r) + ": " + why); };
        const auto eq = r.find('=');
        if (eq == std::string::npos) throw bad("expected COMMAND=CODE, for example 38=7");
        // Reads a number from 0 to max. At most six digits are taken, so stol cannot overflow
        // before the range is tested.
        const auto whole = [&](const std::string& part, const char* what, long max) {
            const bool digits = !part.empty() && part.size() <= 6 &&
                                std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!digits) throw bad(std::string("expected COMMAND=CODE with ") + what + " a whole number");
            const long n = std::stol(part);
            if (n > max) throw bad(std::string(what) + " " + part + " is out of range 0.." + std::to_string(max));
            return n;
        };
        const std::string commandText = r.substr(0, eq);
        // -1 means not found yet. Names are tried before numbers, so a command whose name consists
        // of digits would be taken by that name.
        long command = -1;
        for (const auto& [number, name] : commands)
            if (name == commandText) command = number;
        // Only text that is neither a known name nor a number gets the list of names. An empty
        // command, as in "=7", goes on to whole(), which refuses it with the expected form.
        if (command < 0 && !commands.empty() && !commandText.empty() &&
            !std::all_of(commandText.begin(), commandText.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            std::string names;
            for (const auto& [number, name] : commands) names += (names.empty() ? "" : ", ") + name;
            throw bad("no command named '" + printable(commandText) + "'; accepted: a number or " + names);
        }
        if (command < 0) command = whole(commandText, "COMMAND", 32767);
        const long code = whole(r.substr(eq + 1), "CODE", 255);
        // Both casts fit because of the limits 32767 and 255. When a command is given twice, the
        // later code replaces the earlier one.
        out[static_cast<std::int16_t>(command)] = static_cast<std::uint8_t>(code);
    }
    return out;
}

// Every argument is checked before the Bench is built, so a mistyped name or format is reported
// before the device image is read.
void runMethodCommand(Session& session, const std::string& method, const DeviceOptions& device,
                      const DialogOptions& dialogs, std::ostream& out, const RunMode& mode) {
    checkDialogOptions(dialogs);
    if (mode.format != "text" && mode.format != "json")
        throw UsageError("--format " + printable(mode.format) + ": expected text or json");
    if (!session.kernel().items().find(ref::RefKey{method, kKindMethod}))
        throw UsageError(noItemNamed(session.kernel(), kKindMethod, "method", method));
    if (!mode.action_of.empty() && !session.kernel().items().find(ref::RefKey{mode.action_of, kKindVariable}))
        throw UsageError("--action-of: " + noItemNamed(session.kernel(), kKindVariable, "variable", mode.action_of));
    const bool asJson = mode.format == "json";
    // In text form the transcript is written to out while the method runs. In JSON form it gets no
    // stream, so out receives the document alone.
    Bench bench(session, device, dialogs, asJson ? nullptr : &out);
    bench.link->describeValues(asJson);
    bench.options.inAbort = mode.in_abort;
    bench.options.actionVariable = mode.action_of;
    // A copy, which has to be taken before the run because the method can change the kernel's
    // values.
    const auto before = session.kernel().values().all();
    ref::RunResult r = ref::runMethod(session.kernel(), method, bench.options);
    // A refused answer can itself make the run fail. It is looked for first, so that it is
    // reported as the user's mistake and not as a failure of the method; finish() makes the same
    // test for runs that succeed.
    if (failed(r.hr) && bench.scripted && !bench.scripted->refusal().empty())
        throw UsageError(bench.scripted->refusal());
    if (failed(r.hr)) throw Failure(method + " failed: " + describe(r.error));
    const RunNotes notes = finish(bench, dialogs);
    // Reached only after a run that succeeded and whose answers were accepted; otherwise an
    // exception has already left the function and the file is not touched.
    if (device.save) saveImage(bench.device->image(), *device.save);
    if (asJson)
        out << runDocument(method, dialogs.language, r, before, session.kernel().values().all(), notes) << '\n';
    else if (!dialogs.verbose)
        printValuesChanged(session, before, dialogs.language, out);
}

// Goes through the same steps as runMethodCommand, but editVariable reports failure by throwing,
// so the refusal test sits in the handler.
void editCommand(Session& session, const std::string& variable, const std::string& value, const DeviceOptions& device,
                 const DialogOptions& dialogs, std::ostream& out, const RunMode& mode) {
    checkDialogOptions(dialogs);
    if (mode.format != "text" && mode.format != "json")
        throw UsageError("--format " + printable(mode.format) + ": expected text or json");
    if (!session.kernel().items().find(ref::RefKey{variable, kKindVariable}))
        throw UsageError(noItemNamed(session.kernel(), kKindVariable, "variable", variable));
    if (!ref::isUtf8(value)) throw UsageError(variable + ": the value is not valid UTF-8 text");
    const bool asJson = mode.format == "json";
    Bench bench(session, device, dialogs, asJson ? nullptr : &out);
    bench.link->describeValues(asJson);
    const auto before = session.kernel().values().all();
    ref::EditResult edit;
    try {
        edit = ref::editVariable(session.kernel(), variable, value, bench.options);
    } catch (const ComError& e) {
        if (bench.scripted && !bench.scripted->refusal().empty()) throw UsageError(bench.scripted->refusal());
        // The description is already a sentence about this edit, so it is preferred; the general
        // text is used only when it is empty.
        std::string message = e.description.empty() ? describe(e) : e.description;
        // This case is recognised by the wording of the message alone. If that wording changes,
        // the edit still fails in the same way but the reason from whyNotValid is no longer added.
        if (message.ends_with(" is not valid in the current state"))
            if (auto why = whyNotValid(session.kernel(), variable, dialogs.language)) message += ": " + *why;
        throw Failure(message);
    }
    const RunNotes notes = finish(bench, dialogs);
    // As with a method, the image is written after finish(), so a failed or refused edit saves
    // nothing.
    if (device.save) saveImage(bench.device->image(), *device.save);
    if (asJson)
        out << editDocument(session.kernel(), variable, dialogs.language, edit, before, session.kernel().values().all(),
                            notes)
            << '\n';
    else if (!dialogs.verbose)
        printValuesChanged(session, before, dialogs.language, out);
}

}  // namespace zeb::ddhost
