// canopy-inspect: shows what the program makes of a data file.
#include "registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

std::vector<InspectCommandInfo>& inspectCommands() {
    static std::vector<InspectCommandInfo> commands;
    return commands;
}

namespace {

void printUsage(std::FILE* out) {
    auto commands = inspectCommands();
    std::sort(commands.begin(), commands.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    std::fprintf(out, "usage:\n");
    for (const auto& c : commands)
        std::fprintf(out, "  canopy-inspect %s %s\n", c.name.c_str(), c.usage.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        printUsage(stdout);
        return 0;
    }
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    for (const auto& c : inspectCommands()) {
        if (c.name != argv[1])
            continue;
        // Memory running out anywhere is one line and status 1, not an abort.
        try {
            return c.run(std::vector<std::string>(argv + 2, argv + argc));
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "canopy-inspect %s: out of memory\n", argv[1]);
            return 1;
        }
    }
    std::fprintf(stderr, "canopy-inspect: unknown command \"%s\"\n", argv[1]);
    printUsage(stderr);
    return 2;
}
