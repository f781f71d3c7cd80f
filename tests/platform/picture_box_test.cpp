// The one letterbox (facts/picture.h): the largest centred 4:3 box, to the pixel
// for the window and with even sizes and offsets for a recording, in a table of
// the sizes both meet, and its promises checked over a sweep of sizes.
#include "facts/picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using canopy::fitPicture;
using canopy::PictureBox;

TEST(PictureBox, LargestCentredFourByThreeForTheWindowAndForRecordings) {
    struct Case {
        int w, h;
        PictureBox window, video;
    } cases[] = {
        {800, 600, {0, 0, 800, 600}, {0, 0, 800, 600}},
        {1000, 500, {168, 1, 664, 498}, {168, 0, 664, 498}},  // wide: bars left and right
        {1280, 1024, {0, 32, 1280, 960}, {0, 32, 1280, 960}}, // tall: bars above and below
        {1920, 1080, {240, 0, 1440, 1080}, {240, 0, 1440, 1080}},
        {1280, 720, {160, 0, 960, 720}, {160, 0, 960, 720}},
        {7680, 4320, {960, 0, 5760, 4320}, {960, 0, 5760, 4320}},
        {600, 800, {0, 175, 600, 450}, {0, 174, 600, 450}}, // an odd bar: even for video
        {1001, 2000, {0, 625, 1000, 750}, {0, 624, 1000, 750}},
        {1004, 753, {0, 0, 1004, 753}, {2, 0, 1000, 750}}, // an odd height only in a window
        {1001, 751, {0, 0, 1000, 750}, {0, 0, 1000, 750}},
        {161, 121, {0, 0, 160, 120}, {0, 0, 160, 120}},
        {7, 5, {1, 1, 4, 3}, {2, 2, 0, 0}}, // narrower than a recording's step: no box
        {0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {-4, 3, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    auto expectBox = [](const PictureBox& got, const PictureBox& want) {
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        {
            SCOPED_TRACE("window");
            expectBox(fitPicture(c.w, c.h, canopy::kWindowSteps), c.window);
        }
        {
            SCOPED_TRACE("video");
            expectBox(fitPicture(c.w, c.h, canopy::kVideoSteps), c.video);
        }
    }
}

TEST(PictureBox, EveryBoxIsExactInsideCentredAndAsLargeAsItsStepsAllow) {
    for (const canopy::PictureSteps steps : {canopy::kWindowSteps, canopy::kVideoSteps}) {
        for (int w = 1; w <= 260; w += 7)
            for (int h = 1; h <= 260; h += 5) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " in steps of " +
                             std::to_string(steps.width));
                const PictureBox b = fitPicture(w, h, steps);
                EXPECT_EQ(b.width * 3, b.height * 4);
                EXPECT_EQ(b.width % steps.width, 0);
                EXPECT_EQ(b.x % steps.offset, 0);
                EXPECT_EQ(b.y % steps.offset, 0);
                EXPECT_LE(b.x + b.width, w);
                EXPECT_LE(b.y + b.height, h);
                // Centred: the bars on either side differ by less than two offset steps.
                EXPECT_LT(std::abs((w - b.x - b.width) - b.x), 2 * steps.offset);
                EXPECT_LT(std::abs((h - b.y - b.height) - b.y), 2 * steps.offset);
                // One step wider would not fit.
                const int wider = b.width + steps.width;
                EXPECT_TRUE(wider > w || wider * 3 / 4 > h);
            }
    }
}

} // namespace
