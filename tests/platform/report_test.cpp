// Our standard-error lines: a file name with a newline or a terminal's escape
// sequence in it is printed escaped, so one message stays one line.
#include "platform/report.h"

#include <gtest/gtest.h>

#include <string>

using canopy::escapeControls;

TEST(Report, ControlCharactersAreWrittenOut) {
    EXPECT_EQ(escapeControls("plain name, été.mp4"), "plain name, été.mp4");
    EXPECT_EQ(escapeControls("a\nb\tc\rd"), "a\\nb\\tc\\rd");
    EXPECT_EQ(escapeControls(std::string("x\x1b[2J\x7f") + "\xc2\x9b" + "y" + '\0' + "z"),
              "x\\x1b[2J\\x7f\\u009by\\x00z");
    EXPECT_EQ(escapeControls("\xc2\xa0"), "\xc2\xa0"); // a no-break space is no control
}

TEST(Report, EveryMessageStaysOneLine) {
    testing::internal::CaptureStderr();
    canopy::reportFile("two\nlines.png", "cannot %s", "read\nit");
    canopy::report("screenshot saved: %s", "a\rb.png");
    canopy::reportText("shots/\x1b]0;title\x07.png: no");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "two\\nlines.png: cannot read\\nit\n"
                                                      "canopy: screenshot saved: a\\rb.png\n"
                                                      "shots/\\x1b]0;title\\x07.png: no\n");
}
