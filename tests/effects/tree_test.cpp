// Tree silhouettes: where the three black copies fall, that the pictures stand
// upright, the identity left behind, and that the stand-in pictures draw no
// line across the picture, in a real GL context.
#include "effects/fx_common.h"
#include "effects/tree.h"
#include "facts/data_files.h"
#include "graphics/texture.h"
#include "support/effect_fixture.h"
#include "support/run_program.h"

using namespace canopy_test;

namespace {

class Tree : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        glWindow();
        std::string dir = tempDir("tree");
        // tr1 opaque everywhere; tr2 opaque in its top half only.
        writePng(dir + "/tr1.png", 16, 16, 4, whiteImage(16, false));
        writePng(dir + "/tr2.png", 16, 16, 4, whiteImage(16, true));
        treeTexture1 =
            new Texture((dir + "/tr1.png").c_str(), GL_TEXTURE_2D, canopy::kPictureTextureFlags);
        treeTexture2 =
            new Texture((dir + "/tr2.png").c_str(), GL_TEXTURE_2D, canopy::kPictureTextureFlags);
    }
    void SetUp() override {
        resetGlState();
        fillRect(-4, -3, 4, 3, 1, 1, 1);
    }
};

} // namespace

TEST_F(Tree, ThreeCopiesStandOnTheBottomEdge) {
    glTranslatef(0.7f, -0.3f, 0); // whatever the caller left, the layer loads the identity
    treeFragment tree;
    tree.draw(0.5f);

    struct Case {
        float x, y;
        bool black;
        const char* what;
    } cases[] = {
        {-3.9f, -2.9f, true, "first copy, lower-left corner"},
        {-0.1f, 1.9f, true, "first copy, upper-right corner"},
        {-2.0f, 2.1f, false, "the strip above y = 2 is never covered"},
        {3.9f, 0.0f, true, "second copy runs past the right edge"},
        {1.1f, -0.1f, true, "second copy starts at x = 1"},
        {0.5f, 1.5f, true, "third copy, opaque top half of tr2"},
        {0.5f, -2.0f, false, "third copy, transparent lower half of tr2"},
        {2.5f, 1.9f, true, "third copy overlaps the second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rgba p = viewPixel(c.x, c.y);
        if (c.black)
            EXPECT_RGB_NEAR(p, 0, 0, 0, 1);
        else
            EXPECT_RGB_NEAR(p, 255, 255, 255, 1);
    }
    EXPECT_TRUE(modelViewIsIdentity());
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(Tree, PictureIsTheSameWhateverTheFrameStep) {
    treeFragment tree;
    tree.draw(0.0f);
    std::vector<std::uint8_t> first = readPixels();
    fillRect(-4, -3, 4, 3, 1, 1, 1);
    tree.draw(3.0f);
    EXPECT_TRUE(first == readPixels());
}

// The stand-in trees as the score loads them (kPictureTextureFlags: mipmaps and a
// repeating wrap), drawn alone over white. A picture whose bottom edge is opaque bleeds
// into the quads' top edge at y = 2 unless it is drawn at one texel a pixel: one
// row, darker than the rows above and below it, across the whole width. And the
// ground covers the picture's last rows, where an empty bottom edge would let
// the layers beneath show.
TEST(StandInTrees, DrawNoRowDarkerThanBothNeighboursAndCoverTheBottomRows) {
    ASSERT_NE(glWindow(), nullptr);
    resetGlState();
    Texture* const saved[2] = {treeTexture1, treeTexture2};
    const std::string data = binDir() + "/";
    Texture tr1((data + canopy::files::kTree1).c_str(), GL_TEXTURE_2D,
                canopy::kPictureTextureFlags);
    Texture tr2((data + canopy::files::kTree2).c_str(), GL_TEXTURE_2D,
                canopy::kPictureTextureFlags);
    ASSERT_GT(tr1.width, 0) << "no staged data in " << data;
    ASSERT_GT(tr2.width, 0);
    treeTexture1 = &tr1;
    treeTexture2 = &tr2;
    fillRect(-4, -3, 4, 3, 1, 1, 1);
    treeFragment().draw(1.0f / 60);
    treeTexture1 = saved[0];
    treeTexture2 = saved[1];

    const std::vector<std::uint8_t> pixels = readPixels(); // rows bottom first
    auto grey = [&](int x, int y) { return pixels[(static_cast<size_t>(y) * 800 + x) * 4]; };
    // The trees do cover the picture, from the ground to their crowns.
    int dark = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            dark += grey(x, y) < 128;
    EXPECT_GT(dark, 800 * 500 / 10);

    int uncovered = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 800; ++x)
            uncovered += grey(x, y) > 8;
    EXPECT_EQ(uncovered, 0) << "pixels of the last three rows not under the ground";

    int worstRow = -1, worstColumns = 0;
    for (int y = 1; y + 1 < 600; ++y) {
        int columns = 0;
        for (int x = 0; x < 800; ++x)
            columns += grey(x, y) < grey(x, y - 1) && grey(x, y) < grey(x, y + 1);
        if (columns > worstColumns) {
            worstColumns = columns;
            worstRow = 599 - y;
        }
    }
    // Leaves and branches make such pixels here and there, never a line.
    EXPECT_LT(worstColumns, 800 / 4) << "row " << worstRow << " from the top";
    if (worstColumns >= 800 / 4)
        saveFramePng(tempDir("stand_in_trees") + "/trees.png");
}
