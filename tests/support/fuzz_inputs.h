// The inputs a fuzz target keeps in the tree (tests/fuzz/crashes/TARGET and
// tests/fuzz/seeds/TARGET), replayed by ordinary tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace canopy_test {

// Every regular file of both folders, sorted; hidden files skipped.
std::vector<std::filesystem::path> fuzzInputsOf(const std::string& target);

} // namespace canopy_test
