// The commands of canopy-inspect. Each source under tools/inspect registers its
// own with a static InspectCommand, so a new command needs no edit elsewhere.
// A command declares its arguments through InspectArguments; only main.cpp
// turns them into CLI11's, since that header-only parser costs seconds of
// compile time in every file that includes it.
#pragma once

#include <functional>
#include <string>
#include <vector>

// What a command declares of its command line, bound to where its run reads it.
class InspectArguments {
  public:
    virtual ~InspectArguments() = default;
    // A positional argument that must be given.
    virtual void required(const char* name, std::string& value, const char* help) = 0;
    // The positional arguments left over, each into `values`.
    virtual void rest(const char* name, std::vector<std::string>& values, const char* help) = 0;
    // --name VALUE, one value each time it is given, so a command can refuse a second.
    virtual void option(const char* name, const char* valueName, std::vector<std::string>& values,
                        const char* help) = 0;
    // --name, counted.
    virtual void flag(const char* name, int& count, const char* help) = 0;
    // A text for the end of the command's --help.
    virtual void footer(const std::string& text) = 0;
};

struct InspectCommandInfo {
    std::string name;        // the subcommand, e.g. "spectrum"
    std::string usage;       // the arguments after the name, for the usage line
    std::string description; // one line for the help
    // Declares the command's arguments.
    std::function<void(InspectArguments& arguments)> define;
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
