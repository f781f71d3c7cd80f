// Our standard-error lines: a file name with a newline or a terminal's escape
// sequence in it is printed escaped, so one message stays one line; and they get
// through while the audio libraries are quieted, from any thread.
#include "platform/quiet_stderr.h"
#include "platform/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <thread>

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

// The sound opens on a thread while the main thread loads: what the libraries print
// there is dropped until the last quieting ends, ours and the design's stdio lines
// are not, and standard error comes back whole.
TEST(Report, OurLinesGetThroughWhileAnotherThreadQuietsTheLibraries) {
    auto library = [](const char* line) {
        std::fputs(line, stderr);
        std::fflush(stderr);
    };
    testing::internal::CaptureStderr();
    library("before\n");
    {
        std::optional<canopy::QuietStderr> loading;
        loading.emplace();
        std::thread opening([&] {
            canopy::QuietStderr quiet;
            library("ALSA lib pcm.c: Unknown PCM default\n");
            canopy::report("sound is off: no audio device");
        });
        opening.join(); // its quieting ends; the main thread's goes on
        library("a library's warning on the main thread\n");
        canopy::reportAsItWas("error open PNG file \"%s\"\n", "a\nb.png");
        canopy::reportAsItWas("Texture::load(): unknown format of \"%s\" file", "c");
        canopy::reportFile("d.png", "read on the main thread");
        loading.reset();
    }
    library("after\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "before\n"
              "canopy: sound is off: no audio device\n"
              "error open PNG file \"a\nb.png\"\n"
              "Texture::load(): unknown format of \"c\" file"
              "d.png: read on the main thread\n"
              "after\n");
}
