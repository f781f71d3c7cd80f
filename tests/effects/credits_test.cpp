// The closing credits: the loader's recolouring, the 80 draws of start, the swing,
// the fog that hides the cluster at first, the picture's fade-in, the state left
// behind, and the stand-in picture's contrast under the tint, in a real GL
// context with the clock and the generator driven.
#include "effects/credits.h"
#include "facts/data_files.h"
#include "graphics/texture.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "support/contrast.h"
#include "support/effect_fixture.h"
#include "support/run_program.h"

#include <cstdlib>
#include <filesystem>

using namespace canopy_test;

namespace {

// Window pixel of the cluster's centre: the origin seen from (-3, 0, 5) looking
// at (1, 0, 0) with a 60 degree view, about 70 pixels left of the middle.
constexpr int kClusterX = 330;
// The eye and its target both have y = 0, so the origin falls on the middle row of the 600 pixel
// high window.
constexpr int kClusterY = 300;
// Inside the picture's box (384, 128)..(639, 383) of 640 x 480, in window pixels.
constexpr int kPictureX = 625;
// The 640 x 480 layout is stretched by 1.25 to the 800 x 600 window, so the box covers x 480 to
// 799 and y 160 to 479. This point is inside it and well to the right of the cluster's centre.
constexpr int kPictureY = 312;

class Credits : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        glWindow();
        dataRoot = makeFixtureData("credits");
        // The loader finds its files relative to the current directory, so the fixture root has to
        // be current before loadCredits runs.
        WorkingDirectory cd(dataRoot);
        loadCredits();
    }
    void SetUp() override { resetGlState(); }

    // A started credits object whose start was at clock 100 and that draws at 100 + u.
    static void drawAt(creditPart& credits, double u, float dt = 0.016f) {
        // Starting at 100 rather than 0 shows that the fades follow the age since start and not
        // the bare clock. start also takes 80 random values, so a test that needs a fixed cluster
        // must seed before calling this.
        canopy::setManualClock(100.0);
        credits.start();
        canopy::setManualClock(100.0 + u);
        credits.draw(dt);
    }

    static std::string dataRoot;
};

std::string Credits::dataRoot;

bool isFogColour(Rgba p) {
    // Blue has only a lower bound because the fog's blue is already 255, the top of the range.
    return std::abs(p.r - 249) <= 1 && std::abs(p.g - 246) <= 1 && p.b >= 254;
}

} // namespace

TEST_F(Credits, LoaderRecoloursTheFirstThreeGroups) {
    ASSERT_NE(creditMesh, nullptr);
    ASSERT_EQ(creditMesh->groups.size(), 3u);
    // These are byte colours divided by 255: the first row is 139, 69, 63, the second 138, 126, 77
    // and the third 94, 116, 117.
    const float expected[3][4] = {{0.54509807f, 0.27058825f, 0.24705882f, 1},
                                  {0.5411765f, 0.49411765f, 0.3019608f, 1},
                                  {0.36862746f, 0.45490196f, 0.45882353f, 1}};
    for (int g = 0; g < 3; ++g)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(creditMesh->groups[g].color[c], expected[g][c]) << g << ' ' << c;
    ASSERT_NE(creditTexture, nullptr);
    EXPECT_EQ(creditTexture->width, 16);
}

TEST_F(Credits, LoaderRecoloursOnlyTheGroupsThatExist) {
    // loadCredits replaces both globals, so the suite's own texture and mesh are kept aside and
    // put back after the loop for the other tests.
    Texture* keptTexture = creditTexture;
    Mesh* keptMesh = creditMesh;
    struct Case {
        int groups;
        size_t expectedGroups;
    } cases[] = {{6, 6u}, {1, 1u}, {0, 0u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        std::string root = makeFixtureData("credits-groups");
        // With the model file gone the loader must still leave a mesh, one with no groups, and the
        // draw below must cope with it.
        if (c.groups == 0)
            std::filesystem::remove(root + "/data/biot2.data");
        else
            writeText(root + "/data/biot2.data", cubeModelText(0.6f, c.groups));
        WorkingDirectory cd(root);
        loadCredits();
        ASSERT_EQ(creditMesh->groups.size(), c.expectedGroups);
        if (c.groups >= 1) {
            EXPECT_FLOAT_EQ(creditMesh->groups[0].color[0], 139 / 255.0f);
        }
        // Recolouring stops at index 2, so this loop checks groups 3 to 5 of the six-group case
        // and does not run for the smaller ones.
        for (size_t g = 3; g < creditMesh->groups.size(); ++g) {
            EXPECT_FLOAT_EQ(creditMesh->groups[g].color[1], 0.6f) << "a fourth group stays grey";
        }
        creditPart credits;
        drawAt(credits, 7.0); // draws whatever was loaded
        creditPart spare;
        spare.release();
    }
    creditTexture = keptTexture;
    creditMesh = keptMesh;
}

TEST_F(Credits, StartTakesFourDrawsPerItemInOrder) {
    std::vector<int> v = peekRandoms(2718, 81);
    canopy::setManualClock(168.25);
    creditPart credits;
    credits.start();
    for (int i = 0; i < 20; ++i) {
        const CreditItem& item = credits.items[i];
        SCOPED_TRACE(i);
        // A draw of 32767 gives 360 degrees and 0 gives 0. Each item takes x, y, z and then its
        // angle, so item 1 begins at v[4].
        EXPECT_EQ(item.tilt.x, v[4 * i] / 32767.0f * 360);
        EXPECT_EQ(item.tilt.y, v[4 * i + 1] / 32767.0f * 360);
        EXPECT_EQ(item.tilt.z, v[4 * i + 2] / 32767.0f * 360);
        EXPECT_TRUE(item.increasing);
        EXPECT_EQ(item.angle, v[4 * i + 3] / 32767.0f * 90);
    }
    EXPECT_EQ(credits.startTime, 168.25f);
    EXPECT_EQ(canopy::nextRandom(), v[80]) << "exactly 80 draws";
}

TEST_F(Credits, SwingTurnsAfterPassingItsEnds) {
    creditPart credits;
    credits.start();
    credits.items[0] = {{}, true, 89.9f};
    credits.items[1] = {{}, false, 0.2f};
    credits.items[2] = {{}, true, 30.0f};

    // The argument is a step in degrees, added or subtracted as it is. 89.9 becomes 90.4 and only
    // then turns: the overshoot is kept, not clamped, and the next step brings it back to 89.9.
    credits.drawCluster(0.5f);
    EXPECT_FLOAT_EQ(credits.items[0].angle, 90.4f);
    EXPECT_FALSE(credits.items[0].increasing);
    EXPECT_FLOAT_EQ(credits.items[1].angle, -0.3f);
    EXPECT_TRUE(credits.items[1].increasing);
    EXPECT_FLOAT_EQ(credits.items[2].angle, 30.5f);

    credits.drawCluster(0.5f);
    EXPECT_FLOAT_EQ(credits.items[0].angle, 89.9f);
    EXPECT_FLOAT_EQ(credits.items[1].angle, 0.2f);

    credits.drawCluster(0.0f);
    EXPECT_FLOAT_EQ(credits.items[0].angle, 89.9f) << "dt 0 leaves every angle";
}

TEST_F(Credits, DrawSwingsFourAndAHalfDegreesPerSecond) {
    creditPart credits;
    // A dt of 0 leaves the angles as start drew them, so the second draw's 0.2 s is the whole
    // movement: 4.5 * 0.2 = 0.9 degrees.
    drawAt(credits, 1.0, 0.0f);
    float angle = credits.items[3].angle;
    bool up = credits.items[3].increasing;
    credits.draw(0.2f);
    EXPECT_FLOAT_EQ(credits.items[3].angle, angle + (up ? 0.9f : -0.9f));
}

TEST_F(Credits, ClusterComesOutOfTheFog) {
    canopy::seedRandom(17);
    creditPart credits;
    drawAt(credits, 0.001);
    EXPECT_TRUE(isFogColour(pixelAt(kClusterX, kClusterY)))
        << "at first the cluster is drawn in the fog colour";
    EXPECT_EQ(pixelAt(5, 5).r, 0) << "the test's black clear around it";
    EXPECT_FLOAT_EQ(creditFogColor[0], 249 / 255.0f);
    EXPECT_FLOAT_EQ(creditFogColor[1], 246 / 255.0f);
    EXPECT_FLOAT_EQ(creditFogColor[2], 1.0f);

    resetGlState();
    // The same seed gives both clusters the same tilts and angles, so the pixel differs because of
    // the age alone.
    canopy::seedRandom(17);
    creditPart later;
    drawAt(later, 8.0);
    Rgba p = pixelAt(kClusterX, kClusterY);
    // A pixel that passes isFogColour differs by at most 3 in this sum, so more than 40 is clearly
    // out of the fog.
    int offFog = std::abs(p.r - 249) + std::abs(p.g - 246) + std::abs(p.b - 255);
    EXPECT_GT(offFog, 40) << "lit and coloured, only partly fogged";
}

TEST_F(Credits, PictureFadesInToSevenTenthsOverSixSeconds) {
    struct Case {
        double u;
        float alpha;
    } cases[] = {{0.0, 0.0f}, {3.0, 0.35f}, {6.0, 0.7f}, {9.5, 0.7f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        resetGlState();
        creditPart credits;
        drawAt(credits, c.u);
        // Olive (0.5, 0.5, 0) times the white picture, over the black clear.
        float v = 255 * 0.5f * c.alpha;
        EXPECT_RGB_NEAR(pixelAt(kPictureX, kPictureY), v, v, 0, 2);
    }
    // The last case, at full alpha, is still in the window, so black here means outside the box,
    // whose left edge is at 480 and top edge at 479.
    EXPECT_EQ(pixelAt(470, kPictureY).r, 0) << "left of the picture";
    EXPECT_EQ(pixelAt(kPictureX, 490).r, 0) << "above the picture";
}

// The stand-in picture as the score shows it at full strength: drawn by the
// effect over the near-white clear, without the cluster. Each line of text, the
// body's thin strokes too, has pixels at WCAG's 4.5 : 1 for text against the
// ground around it once filtered down to its 320 pixels.
TEST_F(Credits, StandInPictureReadsAgainstItsGroundOnceTinted) {
    Texture picture((binDir() + "/" + canopy::files::kCreditsImage).c_str(), GL_TEXTURE_2D,
                    TEX_BILINEAR);
    ASSERT_GT(picture.width, 0) << "no staged data in " << binDir();
    Texture* const savedTexture = creditTexture;
    Mesh* const savedMesh = creditMesh;
    creditTexture = &picture;
    creditMesh = nullptr;
    glClearColor(249 / 255.0f, 246 / 255.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    creditPart credits;
    drawAt(credits, 8.0);
    creditTexture = savedTexture;
    creditMesh = savedMesh;

    const std::vector<std::uint8_t> pixels = readPixels(); // rows bottom first
    auto luminance = [&](int x, int y) {
        const std::uint8_t* p = &pixels[(static_cast<size_t>(y) * 800 + x) * 4];
        return relativeLuminance(p[0], p[1], p[2]);
    };
    const double ground = luminance(790, 170); // the picture's empty margin
    EXPECT_NEAR(ground, relativeLuminance(249, 246, 255), 1e-3);
    // The picture's box in window pixels, (480, 160) to (799, 479); its rows
    // of text are the runs of rows that hold a mark.
    std::vector<double> lines; // the best contrast in each line, top line first
    bool inLine = false;
    for (int y = 478; y >= 161; --y) {
        double best = 1.0;
        for (int x = 481; x < 799; ++x)
            best = std::max(best, contrastRatio(luminance(x, y), ground));
        const bool marked = best > 1.2;
        if (marked && !inLine)
            lines.push_back(best);
        else if (marked)
            lines.back() = std::max(lines.back(), best);
        inLine = marked;
    }
    // The title, its rule, the subtitle and seven lines of credits.
    EXPECT_GE(lines.size(), 10u);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_GE(lines[i], 4.5) << "line " << i << " from the top";
}

TEST_F(Credits, LeavesTheTextOrthoAndIdentityButRestoresEnables) {
    creditPart credits;
    drawAt(credits, 2.0);
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // These entries map x from 0..640 to -1..1 and scale y for a height of 480; index 12 is the x
    // translation in OpenGL's column order.
    EXPECT_FLOAT_EQ(projection[0], 2.0f / 640);
    EXPECT_FLOAT_EQ(projection[5], 2.0f / 480);
    EXPECT_FLOAT_EQ(projection[12], -1.0f);
    EXPECT_TRUE(modelViewIsIdentity());
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    for (GLenum cap : {GL_FOG, GL_LIGHTING, GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_LIGHT0,
                       GL_COLOR_MATERIAL, GL_TEXTURE_2D})
        EXPECT_FALSE(glIsEnabled(cap)) << cap;
}

// The model compiled once into a display list draws the frames the calls drew one
// by one, byte for byte: the staged stand-in model, over the whole fade-in and
// after, and again after the model is read anew (as a reload does).
TEST_F(Credits, CompiledModelDrawsTheFramesOfTheCallsByteForByte) {
    const char* binDir = std::getenv("CANOPY_BIN_DIR");
    const std::string bin = binDir ? binDir : ".";
    ASSERT_TRUE(std::filesystem::exists(bin + "/data/biot2.data"))
        << "no staged data in " << bin << "/data: build the stage-data target";
    Mesh* fixtureMesh = creditMesh;
    Mesh staged((bin + "/data/biot2.data").c_str());
    ASSERT_GT(staged.groups.size(), 2u);
    colourCreditGroups(staged);
    creditMesh = &staged;
    canopy::compileCreditModel();

    auto frames = [] {
        std::vector<std::vector<std::uint8_t>> shot;
        canopy::seedRandom(11);
        for (double u : {0.5, 3.0, 6.5, 20.0}) {
            resetGlState();
            creditPart credits;
            drawAt(credits, u);
            shot.push_back(readPixels());
        }
        return shot;
    };
    const auto compiled = frames();
    // A copy of the same model is not the one compiled: drawn call by call.
    Mesh copy = staged;
    creditMesh = &copy;
    const auto oneByOne = frames();
    EXPECT_TRUE(compiled == oneByOne);
    EXPECT_FALSE(compiled[2] == compiled[3]) << "the cluster moves out of the fog";

    // Read anew and compiled again, the list follows the new groups.
    copy.groups.resize(1);
    canopy::compileCreditModel();
    const auto oneGroup = frames();
    EXPECT_FALSE(oneGroup == oneByOne);
    creditMesh = &staged;
    canopy::compileCreditModel();
    EXPECT_TRUE(frames() == oneByOne);

    creditMesh = fixtureMesh;
    canopy::compileCreditModel();
}
