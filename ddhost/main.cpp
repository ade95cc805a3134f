// ddhost: a command-line host for the device-description component.
#include <iostream>

#include <CLI/CLI.hpp>

#include "ddhost/host.h"

using namespace zeb;
using namespace zeb::ddhost;

namespace {

void addStateOptions(CLI::App* cmd, StateOptions& state, std::string& component) {
    cmd->add_flag("--empty", state.empty, "start from a kernel where every variable holds the empty value");
    cmd->add_option("--state", state.state_file, "JSON object of NAME: value applied after the default or --empty")
        ->check(CLI::ExistingFile);
    cmd->add_option("--set", state.sets, "NAME=VALUE, VALUE a JSON scalar (repeatable)");
    cmd->add_option("--unset", state.unsets, "make NAME hold the empty value (repeatable)");
    cmd->add_option("--component", component, "load the component library from PATH instead of the one beside ddhost");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"ddhost - host for the Velqor 40 device-description component"};
    app.require_subcommand(1);

    StateOptions state;
    std::string component;
    auto* exportCmd = app.add_subcommand("export", "print the whole description as JSON (format ddhost-export/1)");
    addStateOptions(exportCmd, state, component);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }

    try {
        if (exportCmd->parsed()) {
            Session session(component);
            session.load(state);
            nlohmann::json out = exportAll(session);
            std::cout << out.dump(2) << '\n';
            std::cout.flush();
            if (!std::cout) throw Failure("cannot write the export");
        }
    } catch (const Failure& e) {
        std::cerr << "ddhost: " << e.what() << '\n';
        return 1;
    } catch (const ComError& e) {
        std::cerr << "ddhost: " << (e.source.empty() ? "" : e.source + ": ") << e.description << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "ddhost: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
