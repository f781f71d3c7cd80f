// printf-style formatting into a std::string of any length (platform/text_format.h)
// for the tools' tables, labels and messages. Needs the platform.
#pragma once

#include <string>

namespace canopy::tools {

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

} // namespace canopy::tools
