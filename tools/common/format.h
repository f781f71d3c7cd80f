// printf-style formatting into a std::string of any length, for the tools'
// tables, labels and messages. Needs nothing.
#pragma once

#include <string>

namespace canopy::tools {

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

} // namespace canopy::tools
