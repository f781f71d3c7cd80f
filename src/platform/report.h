// Our own messages, in one shape and through one place: "FILE: problem",
// "FILE:LINE: problem", or "canopy: problem" when no file is involved. The
// design's fixed texts go through reportText unchanged. Every line ends with a
// newline and is flushed at once, so a crash never swallows it.
#pragma once

#include <string>

namespace canopy {

// "canopy: " followed by the formatted problem.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "FILE: " followed by the formatted problem.
void reportFile(const std::string& file, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// "FILE:LINE: " followed by the formatted problem.
void reportFileLine(const std::string& file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A fixed text of the design, printed as it is, then a newline.
void reportText(const std::string& text);

} // namespace canopy
