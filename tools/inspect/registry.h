// The commands of canopy-inspect. Each source under tools/inspect registers its
// own with a static InspectCommand, so a new command needs no edit elsewhere.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct InspectCommandInfo {
    std::string name;  // first argument, e.g. "spectrum"
    std::string usage; // the arguments after the name, for the usage text
    // Runs with the arguments after the name; returns the exit status.
    std::function<int(const std::vector<std::string>& args)> run;
};

std::vector<InspectCommandInfo>& inspectCommands();

struct InspectCommand {
    explicit InspectCommand(InspectCommandInfo info) {
        inspectCommands().push_back(std::move(info));
    }
};
