// The picture's edges over the whole piece: the real score on the stand-in data
// and its soundtrack, every frame at 2 a second, each edge line held against the
// lines just inside it. A strip along an edge (layers beneath showing where the
// pictures above should cover them, or a picture's opposite edge wrapped in)
// shows as the outermost lines standing apart from the inside along a straight
// boundary; the content that merely crosses an edge does not keep one.
#include "audio/audio_analysis.h"
#include "driver/score/offline_frames.h"
#include "facts/data_files.h"
#include "facts/picture.h"
#include "support/effect_fixture.h"
#include "support/gl_context.h"
#include "support/score_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kFrameWidth = canopy::picture::kWidth, kFrameHeight = canopy::picture::kHeight;
constexpr int kStripStep = 24;    // of 255: a step a viewer sees on a dark ground
constexpr int kStripInside = 8;   // lines: the inside the edge is held against, and
constexpr int kStripDeeper = 12;  // a deeper line that must agree with it
constexpr int kStripLongest = 32; // pixels along the edge

enum class PictureEdge { Bottom, Top, Left, Right };

// Luma (0..255) of each pixel of a frame read back bottom row first.
std::vector<int> edgeLuma(const std::vector<std::uint8_t>& rgba) {
    std::vector<int> luma(rgba.size() / 4);
    for (size_t i = 0; i < luma.size(); ++i)
        luma[i] = (2126 * rgba[i * 4] + 7152 * rgba[i * 4 + 1] + 722 * rgba[i * 4 + 2]) / 10000;
    return luma;
}

// The line `depth` pixels in from an edge, along it.
std::vector<int> edgeLine(const std::vector<int>& luma, PictureEdge edge, int depth) {
    std::vector<int> line;
    auto at = [&](int x, int yFromTop) {
        return luma[(kFrameHeight - 1 - yFromTop) * kFrameWidth + x];
    };
    if (edge == PictureEdge::Bottom || edge == PictureEdge::Top)
        for (int x = 0; x < kFrameWidth; ++x)
            line.push_back(at(x, edge == PictureEdge::Top ? depth : kFrameHeight - 1 - depth));
    else
        for (int y = 0; y < kFrameHeight; ++y)
            line.push_back(at(edge == PictureEdge::Left ? depth : kFrameWidth - 1 - depth, y));
    return line;
}

// The longest run along an edge where the edge line is brighter (or, for the
// other sign, darker) than the inside by kStripStep, the inside agrees with the
// deeper line, and the boundary lies at the same depth all the way.
int longestStrip(const std::vector<int>& luma, PictureEdge edge) {
    std::vector<std::vector<int>> lines;
    for (int depth = 0; depth <= kStripDeeper; ++depth)
        lines.push_back(edgeLine(luma, edge, depth));
    const std::vector<int>& outer = lines[0];
    int longest = 0;
    for (int sign : {1, -1}) {
        int run = 0, runDepth = -1;
        for (size_t i = 0; i < outer.size(); ++i) {
            const int inside = lines[kStripInside][i], deeper = lines[kStripDeeper][i];
            int boundary = -1;
            if (sign * (outer[i] - inside) > kStripStep &&
                sign * (outer[i] - deeper) > kStripStep &&
                std::abs(inside - deeper) <= kStripStep / 2)
                for (int depth = 1; depth <= kStripInside && boundary < 0; ++depth)
                    if (sign * (outer[i] - lines[depth][i]) > kStripStep / 2)
                        boundary = depth;
            run = boundary < 0 ? 0 : (boundary == runDepth ? run + 1 : 1);
            runDepth = boundary;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

} // namespace

TEST(PictureEdges, NoStripAlongAnyEdgeAtAnyTimeOfThePiece) {
    const char* bin = std::getenv("CANOPY_BIN_DIR");
    ASSERT_TRUE(bin && std::filesystem::exists(std::string(bin) + "/" + canopy::files::kTree1))
        << "no staged data: build the stage-data target";
    canopy_test::ScoreGuard guard;
    canopy_test::glWindow();
    canopy_test::resetGlState();
    canopy_test::WorkingDirectory cd(bin);
    std::vector<float> music;
    std::string error;
    ASSERT_TRUE(canopy::decodeMonoMix(canopy::files::kMusic, music, error)) << error;

    canopy::OfflineSpan span;
    span.fps = 2;
    span.seed = 1;
    canopy::OfflineScore score(span, music);
    ASSERT_EQ(score.frames(), 356);
    const struct {
        PictureEdge edge;
        const char* name;
    } edges[] = {{PictureEdge::Bottom, "bottom"},
                 {PictureEdge::Top, "top"},
                 {PictureEdge::Left, "left"},
                 {PictureEdge::Right, "right"}};
    int stripped = 0;
    for (long n = 0; n < score.frames(); ++n) {
        score.draw(n);
        const std::vector<int> luma = edgeLuma(canopy_test::readPixels());
        for (const auto& e : edges) {
            const int strip = longestStrip(luma, e.edge);
            if (strip >= kStripLongest && ++stripped <= 10)
                ADD_FAILURE() << "a strip " << strip << " pixels long along the " << e.name
                              << " edge at " << score.frameTime() << " s";
        }
    }
    EXPECT_EQ(stripped, 0);
}
