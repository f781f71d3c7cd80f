// The sound layer's error texts: the fixed text of every code, by number, and
// "Unknown error" for numbers no code has.
#include "sound/sound_errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace canopy;

// Checks soundErrorText against a table whose index is the error code, so the order of the strings
// matters as much as their wording: dropping one would shift the codes after it. The table covers
// 0 to 18, and the second loop starts at 19, the first number past it.
TEST(SoundErrorText, GivesTheFixedTextForEveryCode) {
    // Compared byte for byte, including the double space after "FSOUND_Init." and the space that
    // ends "Not enough memory ".
    const std::vector<std::string> texts = {
        "No errors",
        "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
        "This command failed because FSOUND_Init was not called",
        "Error initializing output device.",
        "The output device is already in use and cannot be reused.",
        "Playing the sound failed.",
        "Soundcard does not support the features needed for this soundsystem (16bit stereo "
        "output)",
        "Error setting cooperative level for hardware.",
        "Error creating hardware sound buffer.",
        "File not found",
        "Unknown file format",
        "Error loading file",
        "Not enough memory ",
        "The version number of this file format is not supported",
        "An invalid parameter was passed to this function",
        "Tried to use an EAX command on a non EAX enabled channel or output.",
        "Failed to allocate a new channel",
        "Recording not supported on this device",
        "Required Mediaplayer codec is not installed",
    };
    for (int code = 0; code < static_cast<int>(texts.size()); ++code)
        EXPECT_EQ(soundErrorText(code), texts[static_cast<size_t>(code)]) << code;
    // Negative numbers and both ends of the int range must not be used as an index.
    for (int code : {19, 20, 1000, -1, -2, -19, INT32_MIN, INT32_MAX})
        EXPECT_STREQ(soundErrorText(code), "Unknown error") << code;
}
