// ddhost: a command-line host for the device-description component.
//
// Exit codes: 0 success, 1 the command failed, 2 usage error (the command
// line is wrong), 3 the component could not be found or loaded.
#include <iostream>
#include <sstream>

#include <CLI/CLI.hpp>

#include "ddhost/about.h"
#include "ddhost/codes.h"
#include "ddhost/config.h"
#include "ddhost/host.h"
#include "ddhost/identity.h"
#include "ddhost/menu.h"
#include "ddhost/methods.h"
#include "ddhost/registry_view.h"
#include "ddhost/serve.h"
#include "ddhost/show.h"
#include "ddhost/suggest.h"
#include "ddhost/ui.h"
#include "ddhost/why.h"
#include "runtime/registry.h"

#ifndef ZEB_DDHOST_VERSION
// Declares the whole command line with CLI11, bound to a single Options record, then parses it,
// runs the one command given and turns exceptions into exit codes. An unknown command word, a
// parse error and a request for help are answered first, before a component is looked for. The
// commands that read the description then follow one order: open a Session on the Source, load the
// state into it, print its warnings to standard error, and hand it to the function that does the
// work. Their result goes to a stream that is normally a buffer, printed only if nothing threw.
#define ZEB_DDHOST_VERSION "unknown"
#endif

using namespace zeb;
using namespace zeb::ddhost;

namespace {

// The last value is used by diff alone. Since diff answers 1 for "different", as the Unix diff
// does, a comparison that could not be made needs a number of its own, or a script would take a
// failure for a difference.
enum Exit : int { kSuccess = 0, kFailed = 1, kUsage = 2, kNoComponent = 3, kDiffFailed = 4 };

const char* const kExitCodes =
    "Exit codes: 0 success, 1 the command failed, 2 usage error, 3 the component could not be found or loaded; "
    "diff: 0 equal, 1 different, 4 the comparison failed.";

// Every subcommand writes its options into this one record. Several share a field (item is the
// method of run, the variable of edit and the file of download), which works because at most one
// subcommand is accepted per call. The initial values are the defaults, and capture_default_str
// shows them in the help, so changing one here changes the help text too.
struct Options {
    StateOptions state;
    std::string component;
    std::string registry;
    bool version = false;
    std::string library;
    std::optional<std::filesystem::path> icons;
    std::string menu = "root_menu";
    // -1 stands for "not given", and the help calls that case "all". The option accepts only
    // numbers from 0 up, so a user cannot type this value.
    int depth = -1;
    std::string language = "en";
    std::string format = "text";
    std::string item, value;
    std::vector<std::string> names;
    std::string only, kind;
    std::vector<std::string> exportItems;
    bool codeNames = false;
    bool showSecrets = false;
    std::string helpTopic;
    DeviceOptions device;
    DialogOptions dialogs;
    // Kept as typed, number or text. setAbortAt puts it into dialogs once the command line has
    // been parsed.
    std::optional<std::string> abortAt;
    RunMode run;
    ServeOptions serve;
    // Three separate flags, so that giving two of them can be noticed. The serve branch turns them
    // into the tcp and udp switches of the serve options.
    bool serveTcp = false, serveUdp = false, serveBoth = false;
    std::optional<std::filesystem::path> output;
    DownloadOptions download;
    std::string diffA, diffB;
    UiOptions ui;
};

// Binds --lang to the given string and checks it while parsing, so another code, say "es", ends as
// a usage error before a session is opened. The list must stay in step with the languages named in
// the help texts.
void addLanguageOption(CLI::App* cmd, std::string& language, const char* what) {
    cmd->add_option("--lang", language, what)
        ->capture_default_str()
        ->check(CLI::IsMember({"en", "de", "fr", "it", "kt"}));
}

// The options that run and edit have in common. Both commands fill the same fields, and the main
// function reads them in one branch for the two.
void addRunOptions(CLI::App* cmd, Options& o) {
    addStateOptions(cmd, o.state);
    cmd->add_option("--device", o.device.image,
                    "start the simulated device from this image (JSON) instead of the kernel's values, or talk "
                    "to a device on the wire: hartip://HOST[:PORT] (TCP) or hartip+udp://HOST[:PORT] (UDP)");
    cmd->add_option("--save-device", o.device.save, "write the device's image to FILE afterwards");
    // A vector option of CLI11 takes all the plain words that follow it unless extra arguments are
    // turned off. With one value per --answer, "run --answer 5 METHOD" keeps METHOD as the
    // method's name instead of making it a second answer.
    cmd->add_option("--answer", o.dialogs.answers,
                    "answer to the next prompt (repeatable, in order; none keeps the offered value)")
        ->allow_extra_args(false);
    cmd->add_option("--abort-at", o.abortAt,
                    "N: the Nth QueryAbort (counted from 1 across every method body run) reports an abort; TEXT: "
                    "the user aborts at the dialog that shows it (a prompt's variable, or words of a dialog's text)");
    cmd->add_option("--respond", o.device.responds,
                    "COMMAND=CODE: the device answers that command (its number or name) with that response code "
                    "(repeatable)")
        ->allow_extra_args(false);
    cmd->add_option("--lang", o.dialogs.language, "language of dialog texts: en, de, fr, it, kt (default en)");
    cmd->add_flag("--interactive", o.dialogs.interactive, "answer dialogs on the terminal");
    cmd->add_flag("--verbose", o.dialogs.verbose,
                  "show every call of the methods and every field of the commands, not only dialogs, commands and a "
                  "summary");
}

// The device of the configuration commands: as run has it.
void addDeviceOptions(CLI::App* cmd, Options& o) {
    addStateOptions(cmd, o.state);
    cmd->add_option("--device", o.device.image,
                    "the simulated device starts from this image (JSON) instead of the kernel's values");
    cmd->add_option("--save-device", o.device.save, "write the device's image to FILE afterwards");
    cmd->add_option("--respond", o.device.responds,
                    "COMMAND=CODE: the device answers that command (its number or name) with that response code "
                    "(repeatable)")
        ->allow_extra_args(false);
}

// The more specific choice wins: the LIB argument of register or unregister, then the global
// --component, then the default path. With "--component a.so register b.so" the result is b.so.
std::filesystem::path libraryArgument(const Options& o) {
    if (!o.library.empty()) return o.library;
    if (!o.component.empty()) return o.component;
    return defaultComponentPath();
}

// The filter that accepts everything is needed: without a filter, get_subcommands returns only the
// subcommands found by the parse, and this list is built before it.
std::vector<std::string> commandNames(const CLI::App& app) {
    std::vector<std::string> out;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        out.push_back(sub->get_name());
    return out;
}

// The first word that is not an option or the value of a global option:
// the command the user meant.
std::optional<std::string> commandWord(int argc, char** argv) {
    // Runs on the raw arguments, before CLI11 sees them. The two global options that take a value
    // need their next word skipped, or in "--registry r.json show" the file name would pass for
    // the command. A new global option with a value must be added to this test.
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--registry" || a == "--component") {
            ++i;
            continue;
        }
        // After "--" the next word counts as the command even if it begins with a dash. With
        // nothing after it there is no command word.
        if (a == "--") return i + 1 < argc ? std::optional<std::string>(argv[i + 1]) : std::nullopt;
        // The form "--registry=r.json" ends here as well: its value is part of the same word, so
        // nothing more has to be skipped.
        if (a.starts_with("-")) continue;
        return std::string(a);
    }
    return std::nullopt;
}

void printWarnings(const Session& session) {
    // Warnings go to standard error, so the JSON or text on standard output can still be piped
    // into another program.
    for (const std::string& w : session.warnings()) std::cerr << "ddhost: warning: " << w << '\n';
}

}  // namespace

// Setting up the options throws only on a fault of this file (two options of
// one name), which every test run would show; everything after is caught.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    CLI::App app{"ddhost - host for the Velqor 40 device-description component"};
    app.fallthrough();  // global options are taken after the command as well
    // Zero commands must be allowed here because "ddhost --version" has none. The case of no
    // command and no --version is refused by hand after parsing.
    app.require_subcommand(0, 1);
    app.footer(kExitCodes);
    Options o;
    // The option object is kept because its count tells "--registry" with an empty value from no
    // --registry at all. The string is empty in both cases.
    auto* registryOption = app.add_option("--registry", o.registry,
                                          "registry file of in-process servers (default: $ZEB_REGISTRY, else "
                                          "$XDG_CONFIG_HOME/zeb/registry.json, else ~/.config/zeb/registry.json)");
    app.add_option("--component", o.component, "load the component library from PATH instead of through the registry");
    app.add_flag("--version", o.version, "print the versions of ddhost, the component and the description");

    auto* aboutCmd = app.add_subcommand(
        "about", "a first look: the device, what the description holds, the menu tree's top, commands to try");
    addLanguageOption(aboutCmd, o.language, "language of the menu's labels: en, de, fr, it or kt");
    addStateOptions(aboutCmd, o.state);

    auto* exportCmd = app.add_subcommand("export", "print the whole description as JSON (format ddhost-export/1)");
    addStateOptions(exportCmd, o.state);
    exportCmd->add_option(
        "--only", o.only,
        "only these kinds: KIND[,KIND] (variable, command, menu, method, relation, array, collection)");
    exportCmd->add_option("--item", o.exportItems, "only this item (repeatable)")->allow_extra_args(false);
    exportCmd->add_flag("--names", o.codeNames, "write codes by name (for people; numbers are the default)");
    exportCmd->add_flag("--show-secrets", o.showSecrets,
                        "write the values of the access codes as they are (masked by default)");

    auto* showCmd = app.add_subcommand("show", "print items as a person reads them");
    showCmd->add_option("NAME", o.names, "the items")->required();
    addLanguageOption(showCmd, o.language, "language of texts: en, de, fr, it or kt");
    showCmd->add_option("--format", o.format, "text or json")
        ->capture_default_str()
        ->check(CLI::IsMember({"text", "json"}));
    addStateOptions(showCmd, o.state);

    auto* listCmd = app.add_subcommand("list", "list the items' names with their labels");
    listCmd->add_option("--kind", o.kind,
                        "only items of this kind (variable, command, menu, method, relation, array, collection)");
    addLanguageOption(listCmd, o.language, "language of labels: en, de, fr, it or kt");
    listCmd->add_option("--format", o.format, "text or json")
        ->capture_default_str()
        ->check(CLI::IsMember({"text", "json"}));
    addStateOptions(listCmd, o.state);

    auto* menuCmd = app.add_subcommand("menu", "print the menu tree under a menu (default root_menu) in one language");
    menuCmd->add_option("NAME", o.menu, "the menu to start from")->capture_default_str();
    addLanguageOption(menuCmd, o.language, "language of labels, units and descriptions: en, de, fr, it or kt");
    // Only menu accepts dot, though it shares the format field with show, list, diff and why. Each
    // command's own check keeps a value out that its branch could not write.
    menuCmd->add_option("--format", o.format, "text (an indented tree), json, or dot (a Graphviz graph)")
        ->capture_default_str()
        ->check(CLI::IsMember({"text", "json", "dot"}));
    menuCmd->add_option("--depth", o.depth, "expand sub-menus only N levels below the first (default: all)")
        ->check(CLI::NonNegativeNumber);
    addStateOptions(menuCmd, o.state);

    auto* runCmd = app.add_subcommand(
        "run", "run one method against the simulated device; print its dialogs, commands and changes");
    runCmd->add_option("METHOD", o.item, "the method")->required();
    addRunOptions(runCmd, o);
    // Run and edit keep their format in the run record, not in the shared format field, because
    // the whole record is passed on to the function that carries them out.
    runCmd->add_option("--format", o.run.format, "text (dialogs, commands, changes) or json (format ddhost-run/1)")
        ->capture_default_str()
        ->check(CLI::IsMember({"text", "json"}));
    runCmd->add_flag("--in-abort", o.run.in_abort, "run the method as an abort method (InAbort true)");
    runCmd->add_option("--action-of", o.run.action_of, "run the method as a read or write action of VARIABLE");
    auto* editCmd = app.add_subcommand("edit", "edit one variable: actions, write, refresh, changed attributes");
    editCmd->add_option("VARIABLE", o.item, "the variable")->required();
    editCmd->add_option("VALUE", o.value, "the new value: a JSON scalar, a row's text or bit texts joined with '|'")
        ->required();
    addRunOptions(editCmd, o);
    editCmd->add_option("--format", o.run.format, "text (the road of the edit) or json (format ddhost-edit/1)")
        ->capture_default_str()
        ->check(CLI::IsMember({"text", "json"}));

    auto* serveCmd = app.add_subcommand("serve", "serve the simulated device over HART-IP until SIGINT or SIGTERM");
    addStateOptions(serveCmd, o.state);
    serveCmd->add_option("--port", o.serve.port, "the port (0: any free port)")->capture_default_str();
    serveCmd->add_option("--bind", o.serve.bind, "the address to listen on")->capture_default_str();
    serveCmd->add_flag("--tcp", o.serveTcp, "serve over TCP only");
    serveCmd->add_flag("--udp", o.serveUdp, "serve over UDP only");
    serveCmd->add_flag("--both", o.serveBoth, "serve over TCP and UDP (the default)");
    serveCmd->add_option("--max-sessions", o.serve.maxSessions, "sessions open at once")->capture_default_str();
    serveCmd->add_option("--device", o.serve.device.image,
                         "start the device from this image (JSON) instead of the kernel's values");
    serveCmd->add_option("--save-device", o.serve.device.save, "write the device's image to FILE when stopped");
    auto* uploadCmd = app.add_subcommand(
        "upload", "read the device's configuration into a file (format ddhost-config/1; default: standard output)");
    uploadCmd->add_option("-o,--output", o.output, "write the configuration to FILE (written aside and renamed)");
    addDeviceOptions(uploadCmd, o);
    auto* downloadCmd = app.add_subcommand(
        "download", "check a configuration file whole, then write it into the device and read it back");
    downloadCmd->add_option("FILE", o.item, "the configuration file")->required();
    downloadCmd->add_flag("--dry-run", o.download.dryRun, "check the file and print the writes, write nothing");
    addDeviceOptions(downloadCmd, o);
    auto* diffCmd = app.add_subcommand("diff", "compare two configurations (files, or - for the device)");
    diffCmd->add_option("A", o.diffA, "a configuration file, or - for the device")->required();
    diffCmd->add_option("B", o.diffB, "a configuration file, or - for the device")->required();
    addLanguageOption(diffCmd, o.language, "language of labels, units and rows: en, de, fr, it or kt");
    diffCmd->add_option("--format", o.format, "text or json")
        ->capture_default_str()
        ->check(CLI::IsMember({"text", "json"}));
    addDeviceOptions(diffCmd, o);
    auto* whyCmd = app.add_subcommand(
        "why", "why a variable, menu or method is shown as it is: validity, unit, rows, writability");
    whyCmd->add_option("NAME", o.item, "the variable, menu or method")->required();
    addLanguageOption(whyCmd, o.language, "language of texts: en, de, fr, it or kt");
    whyCmd->add_option("--format", o.format, "text or json")
        ->capture_default_str()
        ->check(CLI::IsMember({"text", "json"}));
    addStateOptions(whyCmd, o.state);

    auto* uiCmd = app.add_subcommand(
        "ui", "serve a local page: the menu tree with live values, edits, methods, why, the configuration");
    uiCmd->add_option("--port", o.ui.port, "the port (0: any free port)")->capture_default_str();
    uiCmd->add_option("--bind", o.ui.bind, "the address to listen on (another than loopback only when asked)")
        ->capture_default_str();
    addLanguageOption(uiCmd, o.ui.language, "the page's first language: en, de, fr, it or kt");
    addDeviceOptions(uiCmd, o);
    // The helper above has already added --device with a text that names image files only. Here
    // just the description is replaced, since ui also takes wire addresses. This has to come after
    // addDeviceOptions: get_option throws if the option does not exist yet.
    uiCmd->get_option("--device")
        ->description(
            "start the simulated device from this image (JSON), or talk to a device on the wire: "
            "hartip://HOST[:PORT] or hartip+udp://HOST[:PORT]");

    auto* registerCmd = app.add_subcommand(
        "register", "register the component library (default: --component, else the one beside ddhost)");
    registerCmd->add_option("LIB", o.library, "the component library");
    auto* unregisterCmd = app.add_subcommand("unregister", "remove the component library's registration");
    unregisterCmd->add_option("LIB", o.library, "the component library");
    auto* registryCmd = app.add_subcommand(
        "registry", "show the registry file in use and what the component's classes are registered to");
    auto* identityCmd =
        app.add_subcommand("identity", "print the component's identity, version record and type library");
    identityCmd->add_option("--icons", o.icons, "also write both icons as PNG files into DIR");
    auto* versionCmd = app.add_subcommand("version", "print the versions of ddhost, the component and the description");
    auto* helpCmd = app.add_subcommand("help", "print the help of ddhost or of one command");
    helpCmd->add_option("COMMAND", o.helpTopic, "the command");

    // Stands after the last add_subcommand so that every command gets the footer. The list of
    // names taken right after it depends on the same order: a command added further down would be
    // answered as unknown.
    for (CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        sub->fallthrough();
        sub->footer("Global options, before or after the command: --registry FILE, --component PATH.\n" +
                    std::string(kExitCodes));
    }
    const std::vector<std::string> commands = commandNames(app);
    // Checked before the parse so that a misspelt command gets a suggestion instead of the
    // parser's general message. If there is no command word, as in "ddhost --version", the test is
    // passed over and the parser decides.
    if (auto word = commandWord(argc, argv);
        word && std::find(commands.begin(), commands.end(), *word) == commands.end()) {
        std::cerr << "ddhost: unknown command '" << printable(*word) << "'" << didYouMean(*word, commands)
                  << " (see ddhost help)\n";
        return kUsage;
    }

    // Help that could not be written (a full device) is a failure too.
    const auto flushed = [] {
        // The stream is flushed before it is tested, since a write error may show only when the
        // buffered bytes really go out.
        std::cout.flush();
        if (std::cout) return kSuccess;
        std::cerr << "ddhost: cannot write to standard output\n";
        return kFailed;
    };
    // CallForHelp is itself a kind of ParseError in CLI11, so its handler must come first. Below
    // the general one, "--help" would be reported as a usage error with exit code 2. The value
    // returned by app.exit is dropped in favour of what flushed finds.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        app.exit(e);
        return flushed();
    } catch (const CLI::CallForAllHelp& e) {
        app.exit(e);
        return flushed();
    } catch (const CLI::ParseError& e) {
        std::cerr << "ddhost: " << e.what() << " (see ddhost help)\n";
        return kUsage;
    }

    // Answered before the registry option is applied or a Source is made, so help works where no
    // component is installed.
    if (helpCmd->parsed()) {
        if (o.helpTopic.empty()) {
            // The formatter is called directly because app.help() passes the request on to the
            // subcommand that was parsed. That is "help" itself here, so its own short help would
            // appear instead of the program's.
            std::cout << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
            return flushed();
        }
        // get_subcommand throws for a name it does not know, and this part lies outside the try
        // block below, so the name is looked up in the list first.
        if (std::find(commands.begin(), commands.end(), o.helpTopic) == commands.end()) {
            std::cerr << "ddhost: unknown command '" << printable(o.helpTopic) << "'"
                      << didYouMean(o.helpTopic, commands) << " (see ddhost help)\n";
            return kUsage;
        }
        std::cout << app.get_subcommand(o.helpTopic)->help();
        return flushed();
    }
    // Without a filter, get_subcommands gives the commands actually parsed. Empty therefore means
    // that none was given.
    if (app.get_subcommands().empty() && !o.version) {
        std::cerr << "ddhost: a command is required (see ddhost help; ddhost about gives a first look)\n";
        return kUsage;
    }

    // The output is built whole and printed once the command has succeeded;
    // only an interactive run talks to the user as it goes.
    std::ostringstream buffer;
    // A prompt held back in the buffer would leave the user facing a silent terminal, so
    // interactive runs write straight to standard output. What they have written stays there even
    // if the command fails later.
    const bool live = (runCmd->parsed() || editCmd->parsed()) && o.dialogs.interactive;
    std::ostream& out = live ? std::cout : static_cast<std::ostream&>(buffer);
    int status = kSuccess;
    int failedExit = kFailed;  // diff keeps 1 for "different"
    try {
        if (registryOption->count()) {
            // An empty path would silently mean the default registry.
            if (o.registry.empty()) throw Failure("--registry: the registry path is empty");
            // Done before any branch opens a session or looks up the component, so the chosen
            // location is already in place for them.
            ck(RtRegSetLocation(str(o.registry)));
        }
        Source source{o.component};
        // Both would read standard input: the state would be taken from the same stream as the
        // user's answers. The clash is a usage error and is found before anything is loaded.
        if (o.state.state_file && *o.state.state_file == "-" && o.dialogs.interactive)
            throw UsageError("--state -: standard input answers the dialogs of --interactive");
        // The flag wins over a command given with it: "ddhost --version list" prints the versions
        // and lists nothing.
        if (o.version || versionCmd->parsed()) {
            out << "ddhost " << ZEB_DDHOST_VERSION << '\n';
            try {
                out << componentVersion(source);
            } catch (const Failure& e) {
                // Without --component, a component that cannot be loaded is only reported in the
                // output, and the exit code stays 0. With it, the bare throw passes the exception
                // on with its own type, so the handlers at the end can still tell a load failure
                // from others.
                if (!o.component.empty()) throw;  // the library asked for is not there
                out << "component: not available: " << e.what() << '\n';
            }
        } else if (aboutCmd->parsed()) {
            Session session(source);
            session.load(o.state);
            printWarnings(session);
            printAbout(session, o.language, out);
        } else if (exportCmd->parsed()) {
            Session session(source);
            session.load(o.state);
            ExportFilter filter;
            filter.showSecrets = o.showSecrets;
            // Asks whether the option was given, not whether its text is empty, so that an empty
            // --only is judged by kindsOf and does not quietly mean "no filter".
            if (exportCmd->get_option("--only")->count()) filter.kinds = kindsOf(o.only);
            checkItems(session, o.exportItems);
            filter.items.insert(o.exportItems.begin(), o.exportItems.end());
            printWarnings(session);
            nlohmann::json doc = exportAll(session, filter);
            // The export is built with numbers in either case, and --names converts the finished
            // document.
            out << jsonText(o.codeNames ? namedExport(doc) : doc, 2) << '\n';
        } else if (showCmd->parsed() || listCmd->parsed()) {
            std::optional<std::int32_t> kind;
            // With show parsed, this option of list simply has a count of 0 and kind stays unset.
            // For list, unset means that no kind was asked for.
            if (listCmd->get_option("--kind")->count()) {
                auto kinds = kindsOf(o.kind);
                // kindsOf accepts a list, but list takes one kind: "--kind variable,menu" yields
                // two and is refused. The test also guards the dereference of begin() in the next
                // step, and it runs before the session is opened.
                if (kinds.size() != 1) throw UsageError("--kind: one kind");
                kind = *kinds.begin();
            }
            Session session(source);
            session.load(o.state);
            printWarnings(session);
            nlohmann::json view = showCmd->parsed()
                                      ? showItems(session.kernel(), o.names, o.language, standardMenuEntries(source))
                                      : listItems(session.kernel(), kind, o.language);
            if (o.format == "json")
                out << jsonText(view, 2) << '\n';
            else if (showCmd->parsed())
                writeShowText(view, out);
            else
                writeListText(view, out);
        } else if (menuCmd->parsed()) {
            Session session(source);
            session.load(o.state);
            printWarnings(session);
            // One tree is built and the three writers only differ in how they print it, so a
            // change to its shape touches all of them.
            nlohmann::json tree = menuTree(session.kernel(), o.menu, o.language, o.depth);
            if (o.format == "json")
                out << jsonText(tree, 2) << '\n';
            else if (o.format == "dot")
                writeMenuDot(tree, out);
            else
                writeMenuText(tree, out);
        } else if (runCmd->parsed() || editCmd->parsed()) {
            // The abort point must be in dialogs before the dialog options are checked. Both steps
            // come before the session, so a wrong option is reported without loading the
            // component.
            if (o.abortAt) setAbortAt(o.dialogs, *o.abortAt);
            checkDialogOptions(o.dialogs);
            Session session(source);
            session.load(o.state);
            printWarnings(session);
            if (runCmd->parsed())
                runMethodCommand(session, o.item, o.device, o.dialogs, out, o.run);
            else
                editCommand(session, o.item, o.value, o.device, o.dialogs, out, o.run);
        } else if (serveCmd->parsed()) {
            // The flags add up as 0 or 1 each, so --tcp with --udp gives 2 and is refused. Without
            // this test the next two lines would switch both transports off for that pair.
            if (o.serveTcp + o.serveUdp + o.serveBoth > 1) throw UsageError("serve: one of --tcp, --udp, --both");
            // Each transport is on unless the other was asked for alone. With no flag or with
            // --both, tcp and udp are both true; --tcp leaves udp false; --udp leaves tcp false.
            o.serve.tcp = !o.serveUdp;
            o.serve.udp = !o.serveTcp;
            Session session(source);
            session.load(o.state);
            printWarnings(session);
            serveCommand(session, o.serve, std::cerr);
        } else if (uiCmd->parsed()) {
            // Gets the source and the state options instead of a loaded session, and the real
            // streams instead of the buffer, whose text would not appear until the command had
            // ended.
            uiCommand(source, o.state, o.device, o.ui, std::cout, std::cerr);
        } else if (uploadCmd->parsed()) {
            Session session(source);
            session.load(o.state);
            printWarnings(session);
            DeviceConnection device(session, o.device);
            // The configuration is complete in memory before the device's image or the output file
            // is written, so a failed upload writes neither of them here.
            const std::string text = configText(uploadConfig(session, device));
            device.save();
            if (o.output)
                writeConfigFile(*o.output, text);
            else
                out << text;
        } else if (downloadCmd->parsed()) {
            Session session(source);
            session.load(o.state);
            printWarnings(session);
            downloadCommand(session, o.device, o.item, o.download, out);
        } else if (diffCmd->parsed()) {
            // Set before the session is opened, so that a failure while loading the state also
            // ends with 4 and not with diff's "different". Usage errors and load failures keep 2
            // and 3.
            failedExit = kDiffFailed;
            Session session(source);
            session.load(o.state);
            printWarnings(session);
            status = diffCommand(session, o.device, o.diffA, o.diffB, o.language, o.format, out);
        } else if (whyCmd->parsed()) {
            Session session(source);
            session.load(o.state);
            printWarnings(session);
            nlohmann::json why = explainItem(session.kernel(), o.item, o.language);
            if (o.format == "json")
                out << why.dump(2) << '\n';
            else
                writeWhyText(why, out);
        } else if (registerCmd->parsed()) {
            out << "registered " << registerLibrary(libraryArgument(o)).string() << '\n';
        } else if (unregisterCmd->parsed()) {
            auto lib = libraryArgument(o);
            // The check comes before the library's own unregister entry is called, because
            // afterwards the registration it looks at may be gone.
            checkRegisteredTo(checkedLibrary(lib));
            callRegistrationEntry(lib, "DllUnregisterServer");
            out << "unregistered " << std::filesystem::canonical(lib).string() << '\n';
        } else if (registryCmd->parsed()) {
            printRegistry(o.registry, source, out);
        } else if (identityCmd->parsed()) {
            printIdentity(source, out, o.icons);
        }
        // Reached only if no exception was thrown, so a failed command leaves no half-written
        // document on standard output. A diff that finds differences throws nothing and is printed
        // like a success.
        if (!live) std::cout << buffer.str();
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
        return failedExit;
    } catch (const ComError& e) {
        std::cerr << "ddhost: " << describe(e) << '\n';
        return failedExit;
    } catch (const std::exception& e) {
        std::cerr << "ddhost: " << e.what() << '\n';
        return failedExit;
    }
    // Still 0 for every command but diff, whose result is passed on unchanged.
    return status;
}
