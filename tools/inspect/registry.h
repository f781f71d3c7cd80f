// The commands of canopy-inspect, each a CLI11 subcommand. Each source under
// tools/inspect registers its own with a static InspectCommand, so a new command
// needs no edit elsewhere. Needs CLI11.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

struct InspectCommandInfo {
    std::string name;        // the subcommand, e.g. "spectrum"
    std::string usage;       // the arguments after the name, for the usage line
    std::string description; // one line for the help
    // Adds the command's arguments to its subcommand, bound to where run reads them.
    std::function<void(CLI::App& command)> define;
    // Runs once the command line parsed; returns the exit status.
    std::function<int()> run;
};

std::vector<InspectCommandInfo>& inspectCommands();

// "usage: canopy-inspect NAME USAGE" on standard error; returns 2, the status of
// a bad command line.
int inspectUsage(const std::string& name, const std::string& usage);

struct InspectCommand {
    explicit InspectCommand(InspectCommandInfo info) {
        inspectCommands().push_back(std::move(info));
    }
};
