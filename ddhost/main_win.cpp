// ddhost.exe: the command-line host on Windows. It loads the component
// through the system's component services only (regsvr32 registers it; both
// classes are created by programmatic identifier) and offers export, run and
// identity as ddhost does on Linux. Devices on the wire, serve, ui and the
// commands that write files are Linux's; here they fail with one line.
//
// Exit codes as ddhost's: 0 success, 1 the command failed, 2 usage error, 3
// the component could not be found or loaded.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <sstream>

#include <CLI/CLI.hpp>

#include "ddhost/codes.h"
#include "ddhost/device_address.h"
#include "ddhost/host.h"
#include "ddhost/identity.h"
#include "ddhost/methods.h"
#include "ddhost/suggest.h"
// The system's headers after ours: their macros replace nothing of ours.
#include <windows.h>
// after windows.h
#include <objbase.h>

using namespace zeb;
using namespace zeb::ddhost;

namespace {

// Sets up the command line for export, run and identity, starts COM for the time the command runs,
// and maps exceptions to exit codes. The raw arguments are first searched for a command that
// exists only on Linux, which is refused by name. Export and run each open their own Session on a
// default Source, load the state and print the warnings; identity works from the Source alone. All
// three write into one string stream that reaches standard output only after success.
enum Exit : int { kSuccess = 0, kFailed = 1, kUsage = 2, kNoComponent = 3 };

// ddhost's commands that ddhost.exe does not offer.
const char* const kLinuxOnly[] = {"about", "show", "list", "menu",     "edit",       "serve",    "upload", "download",
                                  "diff",  "why",  "ui",   "register", "unregister", "registry", "version"};

// Filled by the parser and then passed as const to the command functions. The device and dialog
// records also hold options that are not offered here; those keep their defaults.
struct Options {
    StateOptions state;
    std::string only;
    std::vector<std::string> exportItems;
    bool codeNames = false, showSecrets = false;
    std::string method;
    DeviceOptions device;
    DialogOptions dialogs;
    std::optional<std::string> abortAt;
    RunMode run;
};

// The system's component services for the length of the program.
struct Apartment {
    Apartment() {
        // A negative result is a failure. S_FALSE, which says that COM was already started on this
        // thread, is not negative and counts as success, since it too must be matched by a
        // CoUninitialize. If the constructor throws, the destructor does not run, so no unmatched
        // call is made.
        if (CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) < 0)
            throw Failure("cannot start the system's component services");
    }
    ~Apartment() { CoUninitialize(); }
    // A copy would call CoUninitialize a second time for a single start, so copying is ruled out.
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
};

void runCommand(const Options& o, std::ostream& out) {
    // Both refusals come before the session is opened, so they are given even where the component
    // is not registered.
    if (o.device.save) throw UsageError("--save-device: writing files is not available on Windows");
    // The --device value is either a file or a wire address. Only what hartIpAddress recognises as
    // an address is refused; anything else goes on as an image file.
    if (o.device.image && hartIpAddress(o.device.image->string()))
        throw UsageError("--device: devices on the wire (HART-IP) are not available on Windows");
    Session session(Source{});
    session.load(o.state);
    for (const std::string& w : session.warnings()) std::cerr << "ddhost: warning: " << w << '\n';
    runMethodCommand(session, o.method, o.device, o.dialogs, out, o.run);
}

void exportCommand(const Options& o, const CLI::App* cmd, std::ostream& out) {
    Session session(Source{});
    session.load(o.state);
    ExportFilter filter;
    filter.showSecrets = o.showSecrets;
    // Tests for the option's presence, so an empty --only still reaches kindsOf and is not taken
    // as "export everything".
    if (cmd->get_option("--only")->count()) filter.kinds = kindsOf(o.only);
    checkItems(session, o.exportItems);
    filter.items.insert(o.exportItems.begin(), o.exportItems.end());
    // Standard error keeps the warnings out of the JSON document.
    for (const std::string& w : session.warnings()) std::cerr << "ddhost: warning: " << w << '\n';
    nlohmann::json doc = exportAll(session, filter);
    out << jsonText(o.codeNames ? namedExport(doc) : doc, 2) << '\n';
}

}  // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): as ddhost's main
int main(int argc, char** argv) {
    // The output is the same bytes as on Linux: no carriage returns added.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Only the first word without a leading dash is compared, then the loop stops. "ddhost.exe
    // show X" is refused, while in "ddhost.exe run menu" the word "menu" is never looked at and
    // can be a method's name.
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a.starts_with("-")) continue;
        for (const char* name : kLinuxOnly)
            if (a == name) {
                std::cerr << "ddhost: '" << name << "' is not available on Windows (ddhost.exe offers export, run and "
                          << "identity)\n";
                return kUsage;
            }
        break;
    }

    CLI::App app{"ddhost.exe - host for the Velqor 40 device-description component on Windows"};
    // Exactly one command is required, so calling the program without one is a parse error and
    // ends with exit code 2.
    app.require_subcommand(1, 1);
    Options o;
    auto* exportCmd = app.add_subcommand("export", "print the whole description as JSON (format ddhost-export/1)");
    addStateOptions(exportCmd, o.state);
    exportCmd->add_option("--only", o.only, "only these kinds: KIND[,KIND]");
    exportCmd->add_option("--item", o.exportItems, "only this item (repeatable)")->allow_extra_args(false);
    exportCmd->add_flag("--names", o.codeNames, "write codes by name");
    exportCmd->add_flag("--show-secrets", o.showSecrets, "write the values of the access codes as they are");

    auto* runCmd = app.add_subcommand("run", "run one method against the simulated device");
    runCmd->add_option("METHOD", o.method, "the method")->required();
    addStateOptions(runCmd, o.state);
    runCmd->add_option("--device", o.device.image, "start the simulated device from this image (JSON)");
    // Declared although it cannot be used, so that runCommand can refuse it with a reason. Left
    // out, it would be reported as an unknown option.
    runCmd->add_option("--save-device", o.device.save, "(Linux only)");
    // One value per --answer: otherwise the option would also take the words after it, and "run
    // --answer 5 METHOD" would lose its method.
    runCmd->add_option("--answer", o.dialogs.answers, "answer to the next prompt (repeatable, in order)")
        ->allow_extra_args(false);
    runCmd->add_option("--abort-at", o.abortAt, "N: the Nth QueryAbort reports an abort; TEXT: abort at that dialog");
    runCmd->add_option("--respond", o.device.responds, "COMMAND=CODE: the device answers that command with that code")
        ->allow_extra_args(false);
    runCmd->add_option("--lang", o.dialogs.language, "language of dialog texts: en, de, fr, it, kt (default en)");
    runCmd->add_flag("--verbose", o.dialogs.verbose, "show every call of the methods and every field of the commands");
    runCmd->add_option("--format", o.run.format, "text or json (format ddhost-run/1)")
        ->capture_default_str()
        ->check(CLI::IsMember({"text", "json"}));
    runCmd->add_flag("--in-abort", o.run.in_abort, "run the method as an abort method (InAbort true)");
    runCmd->add_option("--action-of", o.run.action_of, "run the method as a read or write action of VARIABLE");

    auto* identityCmd =
        app.add_subcommand("identity", "print the component's identity, version record and type library");

    // The help request is a subclass of ParseError in CLI11 and must be caught first, or "--help"
    // would end as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "ddhost: " << e.what() << " (see ddhost.exe --help)\n";
        return kUsage;
    }

    std::ostringstream out;
    try {
        // Must be created before a command touches the component. The sessions are local to the
        // command functions, so they are destroyed before this object's destructor ends COM, on
        // the failing paths too.
        Apartment apartment;
        if (exportCmd->parsed()) {
            exportCommand(o, exportCmd, out);
        } else if (runCmd->parsed()) {
            // The abort point is entered first, so that the check sees the complete dialog
            // options.
            if (o.abortAt) setAbortAt(o.dialogs, *o.abortAt);
            checkDialogOptions(o.dialogs);
            runCommand(o, out);
        } else if (identityCmd->parsed()) {
            // The last argument is where the icons would be written as files. No option for it
            // exists here, so none is passed.
            printIdentity(Source{}, out, std::nullopt);
        }
        std::cout << out.str();
        // Flushing first makes a write error visible to the test that follows, for example when
        // the output is redirected to a full disk.
        std::cout.flush();
        if (!std::cout) throw Failure("cannot write to standard output");
    } catch (const UsageError& e) {
        std::cerr << "ddhost: " << e.what() << '\n';
        return kUsage;
    } catch (const LoadFailure& e) {
        std::cerr << "ddhost: " << e.what() << '\n';
        return kNoComponent;
    } catch (const Failure& e) {
        std::cerr << "ddhost: " << e.what() << '\n';
        return kFailed;
    } catch (const ComError& e) {
        std::cerr << "ddhost: " << describe(e) << '\n';
        return kFailed;
    } catch (const std::exception& e) {
        std::cerr << "ddhost: " << e.what() << '\n';
        return kFailed;
    }
    return kSuccess;
}
