// The one reading of a number typed on a command line, for the programs and
// the tools alike. Needs nothing but the C++ library.
#pragma once

#include <optional>
#include <string>

namespace canopy {

// An optional minus, digits, an optional fraction and an optional exponent
// ("12", "-3", "93.45", ".5", "1e1"); with `whole`, an optional minus and digits
// only. No plus sign, spaces, hex, inf or nan. Nothing for anything else, or for
// a value past a double's range.
std::optional<double> readNumber(const std::string& text, bool whole = false);

} // namespace canopy
