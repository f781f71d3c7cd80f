// Our own messages, in one shape and through one place: "FILE: problem",
// "FILE:LINE: problem" (each after the program's name once it is set), or
// "canopy: problem" when no file is involved. The
// design's fixed texts go through reportText unchanged. Every line ends with a
// newline and is flushed at once, so a crash never swallows it; control
// characters inside it (a newline in a file name) are printed escaped, so one
// message stays one line.
#pragma once

#include <string>
#include <vector>

namespace canopy {

// Names the program before every "FILE: problem" line from here on ("canopy"
// gives "canopy: FILE: problem"), so each line of ours says whose it is; null
// or "" (the default, as in a test) leaves those lines as "FILE: problem". Set
// once, before any thread reports.
void setReportProgram(const char* name);

// "canopy: " followed by the formatted problem.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "FILE: " (after the program's name) followed by the formatted problem.
void reportFile(const std::string& file, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// "FILE:LINE: " (after the program's name) followed by the formatted problem.
void reportFileLine(const std::string& file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A fixed text of the design, printed as it is (control characters escaped), then
// a newline.
void reportText(const std::string& text);

// While one lives on a thread, the lines that thread reports through the functions
// above are kept in it instead of being written (the reading again of a data file
// gathers its lines, to say a failure once until it changes). Lines a library
// writes by itself still go straight out.
class HeldLines {
  public:
    HeldLines();
    ~HeldLines();
    HeldLines(const HeldLines&) = delete;
    HeldLines& operator=(const HeldLines&) = delete;

    // The lines held so far, as they would have been written (no newline).
    std::vector<std::string> take();

  private:
    friend struct HeldLinesAccess;
    std::vector<std::string> lines_;
    HeldLines* outer_;
};

// Writes `lines` (from HeldLines) as the functions above would have.
void writeLines(const std::vector<std::string>& lines);

// `text` with its control characters written out: newline, carriage return and
// tab as \n, \r and \t, other C0 bytes and DEL as \xHH, C1 controls (UTF-8
// C2 80..C2 9F) as \u00HH. Everything else, other UTF-8 included, is unchanged.
std::string escapeControls(const std::string& text);

} // namespace canopy
