// Tree silhouettes: where the three black copies fall, that the pictures stand
// upright, and the identity left behind, in a real GL context.
#include "effects/fx_common.h"
#include "effects/tree.h"
#include "graphics/texture.h"
#include "support/effect_fixture.h"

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
        treeTexture1 = new Texture((dir + "/tr1.png").c_str(), GL_TEXTURE_2D, 24);
        treeTexture2 = new Texture((dir + "/tr2.png").c_str(), GL_TEXTURE_2D, 24);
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
