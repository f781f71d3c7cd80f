// printf-style formatting into a std::string.
#include "common/format.h"

#include <cstdarg>
#include <cstdio>

namespace canopy::tools {

std::string format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    va_list measure;
    // The measuring pass uses up its list, so it gets a copy and args stays fresh for the writing
    // pass.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, pattern, measure);
    va_end(measure);
    // A negative length, vsnprintf's error result, gives an empty string.
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, pattern, args);
    va_end(args);
    return text;
}

} // namespace canopy::tools
