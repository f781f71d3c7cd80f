// The one writer of our standard-error lines.
#include "platform/report.h"

#include <cstdarg>
#include <cstdio>

namespace canopy {
namespace {

// One fputs per line, so lines from two threads never interleave mid-line.
void emit(const std::string& prefix, const char* format, va_list args) {
    char body[1024];
    std::vsnprintf(body, sizeof body, format, args);
    std::string line = prefix + body + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

void report(const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit("canopy: ", format, args);
    va_end(args);
}

void reportFile(const std::string& file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(file + ": ", format, args);
    va_end(args);
}

void reportFileLine(const std::string& file, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(file + ":" + std::to_string(line) + ": ", format, args);
    va_end(args);
}

void reportText(const std::string& text) {
    std::string line = text + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace canopy
