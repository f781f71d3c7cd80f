// The manual page of the data files (docs/man/canopy-data.5.scd) against the
// list the loaders read (facts/data_files.h): each file has a section of its
// own, and the page has no section for a file that is not read. Needs the
// source tree (CANOPY_SOURCE_DIR).
#include "facts/data_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string readSource(const std::string& relative) {
    const char* root = std::getenv("CANOPY_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/" + relative);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(DataManual, EveryDataFileHasItsSectionAndNoOtherFileHasOne) {
    const std::string page = readSource("docs/man/canopy-data.5.scd");
    ASSERT_FALSE(page.empty()) << "docs/man/canopy-data.5.scd not found: is CANOPY_SOURCE_DIR set?";
    // The files the sections are about: the names in each "## " heading, which
    // scdoc writes with its escaped underscores ("kq\_-\_lume").
    std::set<std::string> documented;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("## ", 0) != 0)
            continue;
        std::string heading;
        for (size_t i = 3; i < line.size(); ++i)
            if (!(line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '_'))
                heading += line[i];
        std::istringstream names(heading);
        for (std::string name; std::getline(names, name, ',');) {
            name.erase(0, name.find_first_not_of(' '));
            if (name.rfind("data/", 0) == 0 || name.find(".mp3") != std::string::npos)
                documented.insert(name);
        }
    }
    std::set<std::string> read(std::begin(canopy::files::kDataFiles),
                               std::end(canopy::files::kDataFiles));
    read.insert(canopy::files::kMusic);
    EXPECT_EQ(documented, read);
}
