// The tools' formatting is the platform's.
#include "common/format.h"

#include "platform/text_format.h"

namespace canopy::tools {

std::string format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    std::string text = formatTextList(pattern, args);
    va_end(args);
    return text;
}

} // namespace canopy::tools
