// canopy-inspect: shows what the program makes of a data file. Its command line
// goes through CLI11, one subcommand per command, as canopy's does: bad input
// prints the usage on standard error with status 2.
#include "registry.h"

#include "platform/report.h"
#include "version/version.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <new>

std::vector<InspectCommandInfo>& inspectCommands() {
    static std::vector<InspectCommandInfo> commands;
    return commands;
}

int inspectUsage(const std::string& name, const std::string& usage) {
    std::fprintf(stderr, "usage: canopy-inspect %s %s\n", name.c_str(), usage.c_str());
    return 2;
}

namespace {

// A command's arguments as options of its CLI11 subcommand.
class CliArguments : public InspectArguments {
  public:
    explicit CliArguments(CLI::App& command) : command_(command) {}
    void required(const char* name, std::string& value, const char* help) override {
        command_.add_option(name, value, help)->required();
    }
    void rest(const char* name, std::vector<std::string>& values, const char* help) override {
        command_.add_option(name, values, help);
    }
    void option(const char* name, const char* valueName, std::vector<std::string>& values,
                const char* help) override {
        command_.add_option(name, values, help)
            ->type_name(valueName)
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }
    void flag(const char* name, int& count, const char* help) override {
        command_.add_flag(name, count, help);
    }
    void footer(const std::string& text) override { command_.footer(text); }

  private:
    CLI::App& command_;
};

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"canopy-inspect: shows what the program makes of a data file", "canopy-inspect"};
    app.set_version_flag("--version", std::string("canopy-inspect ") + canopy::kVersionText);
    app.require_subcommand(1);
    auto commands = inspectCommands();
    std::sort(commands.begin(), commands.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    std::vector<CLI::App*> subcommands;
    for (const InspectCommandInfo& c : commands) {
        CLI::App* sub = app.add_subcommand(c.name, c.description);
        CliArguments arguments(*sub);
        c.define(arguments);
        subcommands.push_back(sub);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // A command's own usage, the one line other tools look for; the whole
        // help when no command was named.
        for (size_t i = 0; i < commands.size(); ++i)
            if (subcommands[i]->parsed())
                return inspectUsage(commands[i].name, commands[i].usage);
        if (argc >= 2 && argv[1][0] != '-')
            canopy::reportFile("canopy-inspect", "unknown command \"%s\"", argv[1]);
        else
            app.exit(e);
        std::fputs(app.help().c_str(), stderr);
        return 2;
    }
    for (size_t i = 0; i < commands.size(); ++i) {
        if (!subcommands[i]->parsed())
            continue;
        // Memory running out anywhere is one line and status 1, not an abort.
        try {
            return commands[i].run();
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "canopy-inspect %s: out of memory\n", commands[i].name.c_str());
            return 1;
        }
    }
    return 2; // require_subcommand has refused this already
}
