// ddhost: a command-line host for the device-description component.
#include <iostream>

#include <CLI/CLI.hpp>

#include "ddhost/host.h"
#include "ddhost/identity.h"
#include "ddhost/menu.h"
#include "ddhost/methods.h"
#include "runtime/registry.h"

using namespace zeb;
using namespace zeb::ddhost;

namespace {

struct Options {
    StateOptions state;
    std::string component;
    std::string registry;
    std::string library;
    std::optional<std::filesystem::path> icons;
    std::string menu = "root_menu";
    std::string language = "en";
    std::string format = "text";
    std::string item, value;
    DeviceOptions device;
    DialogOptions dialogs;
    RunMode run;
};

void addComponentOption(CLI::App* cmd, Options& o) {
    cmd->add_option("--component", o.component,
                    "load the component library from PATH instead of through the registry");
}

void addStateOptions(CLI::App* cmd, Options& o) {
    cmd->add_flag("--empty", o.state.empty, "start from a kernel where every variable holds the empty value");
    cmd->add_option("--state", o.state.state_file, "JSON object of NAME: value, applied after the default or --empty");
    // One value per occurrence, so that a menu name after them stays a name.
    cmd->add_option("--set", o.state.sets, "NAME=VALUE with VALUE a JSON scalar (repeatable)")->allow_extra_args(false);
    cmd->add_option("--unset", o.state.unsets, "make NAME hold the empty value (repeatable)")->allow_extra_args(false);
    addComponentOption(cmd, o);
}

void addRunOptions(CLI::App* cmd, Options& o) {
    addStateOptions(cmd, o);
    cmd->add_option("--device", o.device.image, "start the simulated device from this image (JSON) instead of the kernel's values");
    cmd->add_option("--save-device", o.device.save, "write the device's image to FILE afterwards");
    cmd->add_option("--answer", o.dialogs.answers, "answer to the next prompt (repeatable, in order; none keeps the offered value)")
        ->allow_extra_args(false);
    cmd->add_option("--abort-at", o.dialogs.abort_at,
                    "the Nth QueryAbort (counted from 1 across every method body run) reports an abort");
    cmd->add_option("--respond", o.device.responds,
                    "COMMAND=CODE: the device answers that command with that response code (repeatable)")
        ->allow_extra_args(false);
    cmd->add_option("--lang", o.dialogs.language, "language of dialog texts: en, de, fr, it, kt (default en)");
    cmd->add_flag("--interactive", o.dialogs.interactive, "answer dialogs on the terminal");
}

std::filesystem::path libraryArgument(const Options& o) {
    return o.library.empty() ? defaultComponentPath() : std::filesystem::path(o.library);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"ddhost - host for the Velqor 40 device-description component"};
    app.require_subcommand(1);
    Options o;
    app.add_option("--registry", o.registry,
                   "registry file of in-process servers (default: $ZEB_REGISTRY, else ~/.config/zeb/registry.json)");

    auto* exportCmd = app.add_subcommand("export", "print the whole description as JSON (format ddhost-export/1)");
    addStateOptions(exportCmd, o);
    auto* menuCmd = app.add_subcommand("menu", "print the menu tree under a menu (default root_menu) in one language");
    menuCmd->add_option("NAME", o.menu, "the menu to start from")->capture_default_str();
    menuCmd->add_option("--lang", o.language, "language of labels, units and descriptions: en, de, fr, it or kt")
        ->capture_default_str()
        ->check(CLI::IsMember({"en", "de", "fr", "it", "kt"}));
    menuCmd->add_option("--format", o.format, "text (an indented tree), json, or dot (a Graphviz graph)")
        ->capture_default_str()
        ->check(CLI::IsMember({"text", "json", "dot"}));
    addStateOptions(menuCmd, o);
    auto* runCmd = app.add_subcommand("run", "run one method against the simulated device; print its transcript or calls");
    runCmd->add_option("METHOD", o.item, "the method")->required();
    addRunOptions(runCmd, o);
    runCmd->add_option("--format", o.run.format, "text (the transcript) or json (the calls, format ddhost-run/1)")
        ->capture_default_str()
        ->check(CLI::IsMember({"text", "json"}));
    runCmd->add_flag("--in-abort", o.run.in_abort, "run the method as an abort method (InAbort true)");
    runCmd->add_option("--action-of", o.run.action_of, "run the method as a read or write action of VARIABLE");
    auto* editCmd = app.add_subcommand("edit", "edit one variable: actions, write, refresh, changed attributes");
    editCmd->add_option("VARIABLE", o.item, "the variable")->required();
    editCmd->add_option("VALUE", o.value, "the new value (a JSON scalar)")->required();
    addRunOptions(editCmd, o);
    auto* registerCmd = app.add_subcommand("register", "register the component library (default: the one beside ddhost)");
    registerCmd->add_option("LIB", o.library, "the component library");
    auto* unregisterCmd = app.add_subcommand("unregister", "remove the component library's registration");
    unregisterCmd->add_option("LIB", o.library, "the component library");
    auto* identityCmd = app.add_subcommand("identity", "print the component's identity, version record and type library");
    addComponentOption(identityCmd, o);
    identityCmd->add_option("--icons", o.icons, "also write both icons as PNG files into DIR");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "ddhost: " << e.what() << " (see ddhost --help)\n";
        return e.get_exit_code() ? e.get_exit_code() : 2;
    }

    try {
        if (!o.registry.empty()) ck(RtRegSetLocation(str(o.registry)));
        Source source{o.component};
        if (exportCmd->parsed()) {
            Session session(source);
            session.load(o.state);
            nlohmann::json out = exportAll(session);
            std::cout << out.dump(2) << '\n';
        } else if (menuCmd->parsed()) {
            Session session(source);
            session.load(o.state);
            nlohmann::json tree = menuTree(session.kernel(), o.menu, o.language);
            if (o.format == "json")
                std::cout << tree.dump(2) << '\n';
            else if (o.format == "dot")
                writeMenuDot(tree, std::cout);
            else
                writeMenuText(tree, std::cout);
        } else if (runCmd->parsed() || editCmd->parsed()) {
            checkDialogOptions(o.dialogs);
            Session session(source);
            session.load(o.state);
            if (runCmd->parsed())
                runMethodCommand(session, o.item, o.device, o.dialogs, std::cout, o.run);
            else
                editCommand(session, o.item, o.value, o.device, o.dialogs, std::cout);
        } else if (registerCmd->parsed()) {
            auto lib = libraryArgument(o);
            callRegistrationEntry(lib, "DllRegisterServer");
            std::cout << "registered " << std::filesystem::canonical(lib).string() << '\n';
        } else if (unregisterCmd->parsed()) {
            auto lib = libraryArgument(o);
            callRegistrationEntry(lib, "DllUnregisterServer");
            std::cout << "unregistered " << std::filesystem::canonical(lib).string() << '\n';
        } else if (identityCmd->parsed()) {
            printIdentity(source, std::cout, o.icons);
        }
        std::cout.flush();
        if (!std::cout) throw Failure("cannot write to standard output");
    } catch (const Failure& e) {
        std::cerr << "ddhost: " << e.what() << '\n';
        return 1;
    } catch (const ComError& e) {
        std::cerr << "ddhost: " << describe(e) << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "ddhost: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
