// The one writer of our standard-error lines.
#include "platform/report.h"

#include <cstdarg>
#include <cstdio>

namespace canopy {
namespace {

// Formatted messages get their prefix in emit and go on to emitLine, which escapes them and either
// stores them in the thread's current HeldLines or writes them to standard error. reportText
// enters at emitLine, so it gets no prefix. Lines taken from a holder are already escaped, so
// writeLines passes them straight to writeLine; escaping happens once on either path.
std::string programPrefix; // "canopy: ", or "" before setReportProgram

// The innermost holder on this thread, null when lines go straight out. Holders nest through
// outer_, so they must be destroyed on their own thread, newest first.
thread_local HeldLines* held = nullptr;

void writeLine(const std::string& escaped) {
    // One fputs per line, so lines from two threads never interleave mid-line.
    std::string line = escaped + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

// Defined here to reach the holder's lines.
struct HeldLinesAccess {
    static void add(HeldLines& h, std::string line) { h.lines_.push_back(std::move(line)); }
};

namespace {

void emitLine(const std::string& text) {
    if (held)
        HeldLinesAccess::add(*held, escapeControls(text));
    else
        writeLine(escapeControls(text));
}

void emit(const std::string& prefix, const char* format, va_list args) {
    // A body over 1023 bytes is cut there; the prefix is added afterwards and takes none of that
    // room.
    char body[1024];
    std::vsnprintf(body, sizeof body, format, args);
    emitLine(prefix + body);
}

} // namespace

std::string escapeControls(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because where char is signed a UTF-8 byte such as 0xc3 would be negative and
        // fail the c >= 0x20 test.
        const auto c = static_cast<unsigned char>(text[i]);
        // C1 controls in UTF-8 (U+0080..U+009F, bytes C2 80..C2 9F) act on a
        // terminal as the C0 ones do.
        const bool c1 = c == 0xc2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9f;
        if (c >= 0x20 && c != 0x7f && !c1) {
            out += static_cast<char>(c);
            continue;
        }
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            const unsigned value = c1 ? static_cast<unsigned char>(text[++i]) : c;
            out += c1 ? "\\u00" : "\\x";
            out += kHex[value >> 4];
            out += kHex[value & 15];
        }
        }
    }
    return out;
}

void setReportProgram(const char* name) {
    programPrefix = name && *name ? std::string(name) + ": " : std::string();
}

void report(const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit("canopy: ", format, args);
    va_end(args);
}

void reportFile(const std::string& file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(programPrefix + file + ": ", format, args);
    va_end(args);
}

void reportFileLine(const std::string& file, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(programPrefix + file + ":" + std::to_string(line) + ": ", format, args);
    va_end(args);
}

void reportText(const std::string& text) {
    emitLine(text);
}

HeldLines::HeldLines() : outer_(held) {
    held = this;
}

HeldLines::~HeldLines() {
    held = outer_;
}

std::vector<std::string> HeldLines::take() {
    std::vector<std::string> lines;
    // The swap leaves the holder empty but still installed, so later lines gather afresh.
    lines.swap(lines_);
    return lines;
}

void writeLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        writeLine(line);
}

} // namespace canopy
