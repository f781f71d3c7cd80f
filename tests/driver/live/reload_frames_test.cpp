// The reading again does not stop the picture: the real frame loop on the real
// clock under --watch while a 300 MB model (refused by the model's size limit) and
// a large picture are saved, the gaps between the frames' own times measured. A
// 4096 x 4096 picture leaves no gap of 100 ms; 8192 x 8192 (the picture limit)
// stays within 0.5 s on llvmpipe (0.13 s measured on an idle machine, 0.35 s on two
// loaded cores; 1.2 s before), for the reason given below.
#include "driver/live/live_state.h"
#include "driver/live/reload.h"
#include "driver/live/shell.h"
#include "effects/credits.h"
#include "effects/fx_common.h"
#include "effects/tree.h"
#include "facts/data_files.h"
#include "graphics/texture.h"
#include "platform/clock.h"
#include "support/effect_fixture.h"
#include "support/png_io.h"
#include "support/state_guard.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace canopy_test;

namespace {

std::vector<double> framesSeen; // readUnpausedClock at each frame
double framesGiveUpAt = 0.0;    // seconds on that clock
int framesSide = 0;             // texels: the side of the picture saved

void treeFrame(float, float dt) {
    framesSeen.push_back(canopy::readUnpausedClock());
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    scoreTree.draw(dt);
}

bool bothTakenIn() {
    const bool picture = treeTexture1 && treeTexture1->width == framesSide;
    const bool model = canopy::live.reload.failures.count(canopy::files::kCreditsModel) > 0;
    return (picture && model && !canopy::reloadsUnderWay()) ||
           canopy::readUnpausedClock() > framesGiveUpAt;
}

// A valid model of about `bytes`: one group of vertices, normals and faces.
void writeBigModel(const std::string& path, std::size_t bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::string block = "g big\n";
    while (block.size() < (1u << 20))
        block += "v 0.5 0.25 0.125\nvn 0 0 1\nf 0 0 0\n";
    for (std::size_t written = 0; written < bytes; written += block.size())
        ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), f), block.size());
    std::fclose(f);
}

// The sanitizers make the one allocation (and everything around it) slower: the
// address one about twice, the thread one about five to ten times, where what is
// looked for is the memory and the threads.
#if defined(__SANITIZE_THREAD__)
constexpr double kBoundScale = 10.0;
#elif defined(__SANITIZE_ADDRESS__)
constexpr double kBoundScale = 2.0;
#else
constexpr double kBoundScale = 1.0;
#endif

struct FramesCase {
    int side;      // texels, the picture square
    double widest; // seconds: the widest gap allowed
    const char* why;
};

const FramesCase kFramesCases[] = {
    {4096, 0.1, "the largest picture whose upload stays within 100 ms on llvmpipe"},
    // kMaxImageTexels exactly. Its texture's storage (341 MiB with the mipmaps) is
    // one allocation, and llvmpipe faults its pages in (0.1 to 0.15 s) while
    // holding the lock every context sharing the textures takes at each draw.
    {8192, 0.5, "the largest picture the limit accepts: one 341 MiB allocation"},
};

// The frames drawn while a picture of side x side and the 300 MB model are saved.
void runFramesCase(const FramesCase& c, const std::string& root) {
    const std::string bigPicture = root + "/big.png";
    const std::string bigModel = root + "/big.data";
    {
        // Rows alike but for a stripe, so the file stays small (as a real one may).
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(c.side) * c.side * 4, 0);
        for (std::size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = (i / 4) % c.side < static_cast<std::size_t>(c.side) / 2 ? 255 : 0;
        ASSERT_TRUE(writePng(bigPicture, c.side, c.side, 4, rgba));
    }
    writeBigModel(bigModel, 300u << 20);
    ASSERT_GT(std::filesystem::file_size(bigModel), canopy::kMaxModelBytes);

    StateGuard guard;
    WorkingDirectory cd(root);
    framesSeen.clear();
    framesSide = c.side;
    canopy::useSteadyClock();
    ASSERT_TRUE(canopy::watchDataFiles());
    canopy::ShellOptions options;
    options.display.windowed = true;
    options.seeded = true;
    options.seed = 7;
    options.startTime = 40.0;
    options.score.startMusic = [](const char*) { return false; };
    options.shell.frame = treeFrame;
    options.shell.escapePressed = bothTakenIn;
    ASSERT_TRUE(initDemo(options));
    const Mesh* model = creditMesh;
    const std::size_t groups = model->groups.size();
    const GLuint oldName = treeTexture1->id;

    // Saved once frames are coming, as an editor renames its file into place.
    framesGiveUpAt = canopy::readUnpausedClock() + 120.0;
    std::thread saver([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::filesystem::rename(bigModel, root + "/" + canopy::files::kCreditsModel);
        std::filesystem::rename(bigPicture, root + "/" + canopy::files::kTree1);
    });
    ::testing::internal::CaptureStderr();
    canopy::frameLoop();
    saver.join();
    const std::string err = ::testing::internal::GetCapturedStderr();

    ASSERT_EQ(treeTexture1->width, c.side) << "the picture never came in\n" << err;
    EXPECT_NE(treeTexture1->id, oldName) << "made beside and swapped in";
    EXPECT_EQ(glIsTexture(oldName), GL_FALSE) << "the old name is given back";
    EXPECT_EQ(creditMesh, model);
    EXPECT_EQ(creditMesh->groups.size(), groups) << "the model in use stays";
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(std::string(canopy::files::kCreditsModel) + ": "), std::string::npos) << err;
    EXPECT_NE(err.find("the model is refused"), std::string::npos) << err;

    ASSERT_GT(framesSeen.size(), 10u);
    double widest = 0.0;
    std::size_t at = 0;
    for (std::size_t i = 1; i < framesSeen.size(); ++i) {
        if (framesSeen[i] - framesSeen[i - 1] > widest) {
            widest = framesSeen[i] - framesSeen[i - 1];
            at = i;
        }
    }
    std::printf("%d x %d: %zu frames in %.1f s, the widest gap %.1f ms at frame %zu\n", c.side,
                c.side, framesSeen.size(), framesSeen.back() - framesSeen.front(), widest * 1000,
                at);
    EXPECT_LT(widest, c.widest * kBoundScale) << "a frame stopped for the reading, at frame " << at;
}

} // namespace

TEST(ReloadFrames, ALargeModelAndPictureSavedNeverStopTheFrames) {
    for (const FramesCase& c : kFramesCases) {
        SCOPED_TRACE(c.why);
        const std::string root = makeFixtureData("reload-frames");
        runFramesCase(c, root);
        std::error_code ec;
        std::filesystem::remove_all(root, ec); // the model alone is 300 MB
    }
}
