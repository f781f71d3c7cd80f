// printf-style formatting into a std::string of any length, for the programs'
// lines and the tools' tables alike. Needs nothing but the C library.
#pragma once

#include <cstdarg>
#include <string>

namespace canopy {

std::string formatText(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// The same over a va_list, which it leaves for the caller to end.
std::string formatTextList(const char* pattern, va_list args) __attribute__((format(printf, 1, 0)));

} // namespace canopy
