// Numbers read with from_chars, which takes no plus sign and no spaces; the
// "inf" and "nan" it takes are refused.
#include "platform/number_text.h"

#include <charconv>
#include <cmath>

namespace canopy {

std::optional<double> readNumber(const std::string& text, bool whole) {
    if (whole && text.find_first_not_of("-0123456789") != std::string::npos)
        return std::nullopt;
    double value = 0.0;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (text.empty() || error != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace canopy
