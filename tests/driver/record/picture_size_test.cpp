// The score drawn at other sizes than 800 x 600, offline as a recording draws it:
// the same picture at any size (a 1600 x 1200 frame box-filtered to 800 x 600
// against the 800 x 600 frame, in every section), sharper than the 800 x 600
// picture enlarged (edge widths at 4x, native against Lanczos), and what the
// real program makes of --size, --scale-up and a size past the renderer's limit.
#include "audio/audio_analysis.h"
#include "av/video_reader.h"
#include "driver/record/record.h"
#include "driver/score/offline_frames.h"
#include "driver/score/schedule.h"
#include "driver/score/spectrum_source.h"
#include "effects/ambient.h"
#include "facts/data_files.h"
#include "graphics/offscreen.h"
#include "media/output_target.h"
#include "media/recording_writer.h"
#include "support/files.h"
#include "support/media_check.h"
#include "support/png_io.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>

using namespace canopy_test;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSizeSeed = 31;

// The soundtrack's mono mix of a data folder, decoded once per folder.
const std::vector<float>& monoMix(const std::string& folder) {
    static std::string decodedFrom;
    static std::vector<float> mono;
    if (decodedFrom != folder) {
        std::string error;
        mono.clear();
        EXPECT_TRUE(canopy::decodeMonoMix(folder + "/" + canopy::files::kMusic, mono, error))
            << error;
        decodedFrom = folder;
    }
    return mono;
}

// The frame at demo time `t` drawn at width x height from the data in `folder`,
// as a recording draws it: the score started a second and a half earlier at
// 10 fps, so the accents of that second and a half are on it (`silent`: none,
// the bands all 0). RGBA rows bottom first, alpha as drawn.
std::vector<std::uint8_t> drawAt(const std::string& folder, double t, int width, int height,
                                 bool silent = false) {
    canopy::OffscreenContext& context = canopy::recordingContext();
    std::string error;
    if (!context.makeCurrent() && !context.create(width, height, error)) {
        ADD_FAILURE() << error;
        return {};
    }
    EXPECT_TRUE(context.resize(width, height, error)) << error;
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    canopy::OfflineSpan span;
    span.start = t - 1.5;
    span.until = t + 0.05;
    span.fps = 10;
    span.seed = kSizeSeed;
    span.width = width;
    span.height = height;
    std::vector<std::uint8_t> rgba;
    {
        // The score keeps the music it reads: a vector that outlives it.
        static const std::vector<float> kNoMusic;
        canopy::OfflineScore score(span, silent ? kNoMusic : monoMix(folder),
                                   silent ? std::make_shared<canopy::FixedSpectrum>() : nullptr);
        for (long n = 0; n < score.frames(); ++n)
            score.draw(n);
        EXPECT_NEAR(score.frameTime(), t, 1e-9);
        rgba = context.readNow();
    }
    fs::current_path(previous);
    return rgba;
}

// Each 2 x 2 block averaged: width x height RGBA to half of each.
std::vector<std::uint8_t> halve(const std::vector<std::uint8_t>& rgba, int width, int height) {
    const int w = width / 2, h = height / 2;
    std::vector<std::uint8_t> out(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i)
                        sum += rgba[((static_cast<size_t>(2 * y + j)) * width + 2 * x + i) * 4 + c];
                out[(static_cast<size_t>(y) * w + x) * 4 + c] =
                    static_cast<std::uint8_t>((sum + 2) / 4);
            }
    return out;
}

// Peak signal to noise ratio over the colour channels, dB (alpha left out).
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double squares = 0;
    size_t count = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3)
            continue;
        const double d = static_cast<double>(a[i]) - b[i];
        squares += d * d;
        ++count;
    }
    const double mse = squares / static_cast<double>(count);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The 800 x 600 frame enlarged to width x height by the recording's own writer
// (Lanczos, as --scale-up does), read back from its PNG: RGBA rows top first.
std::vector<std::uint8_t> scaledUp(const std::vector<std::uint8_t>& rgba, int width, int height,
                                   const std::string& dir) {
    canopy::OutputTarget target;
    std::string error;
    EXPECT_TRUE(canopy::parseOutputTarget(dir + "/up%d.png", target, error)) << error;
    canopy::VideoSettings settings;
    settings.width = width;
    settings.height = height;
    settings.fps = 10;
    settings.overwrite = true;
    canopy::RecordingWriter writer;
    EXPECT_TRUE(writer.open(target, settings, error)) << error;
    std::vector<std::uint8_t> frame = writer.frameBuffer();
    std::copy(rgba.begin(), rgba.end(), frame.begin());
    EXPECT_TRUE(writer.addFrame(std::move(frame)));
    EXPECT_TRUE(writer.finish(error)) << error;
    int w = 0, h = 0;
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(readPngRgba(target.frameName(0), w, h, out));
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    return out;
}

// [SECTION] Edge widths

struct Pixel {
    int r, g, b;
    int light() const { return (2 * r + 5 * g + b) / 8; }
};

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The 10-90% rise, in the profile's own steps, of the edge around its steepest
// step `i`: out to where the profile stops rising as an edge does (steps of at
// least a twentieth of the steepest, never back). Negative when that is no edge
// of `contrast` levels or more; `lo` and `hi` are where it ends.
double riseAround(const std::vector<double>& light, int i, double contrast, int& lo, int& hi) {
    const int length = static_cast<int>(light.size());
    auto step = [&](int k) {
        return light[static_cast<size_t>(k + 1)] - light[static_cast<size_t>(k)];
    };
    const double d = step(i);
    const double sign = d > 0 ? 1 : -1;
    const double least = std::max(0.5, std::fabs(d) / 20);
    lo = i;
    hi = i + 1;
    while (lo > 0 && sign * step(lo - 1) >= least && i - lo < 256)
        --lo;
    while (hi + 1 < length && sign * step(hi) >= least && hi - i < 256)
        ++hi;
    const double from = light[static_cast<size_t>(lo)], to = light[static_cast<size_t>(hi)];
    if (std::fabs(to - from) < contrast)
        return -1;
    auto crossing = [&](double level) {
        for (int k = lo; k < hi; ++k) {
            const double a = light[static_cast<size_t>(k)], b = light[static_cast<size_t>(k + 1)];
            if ((a - level) * (b - level) <= 0 && a != b)
                return k + (level - a) / (b - a);
        }
        return static_cast<double>(hi);
    };
    return std::fabs(crossing(from + 0.9 * (to - from)) - crossing(from + 0.1 * (to - from)));
}

// The trees' outlines: the 10-90% rise, in pixels, of every edge met along every
// `step`-th row and column whose dark side is the silhouettes' black.
std::vector<double> treeEdges(const std::vector<std::uint8_t>& rgba, int width, int height,
                              int step) {
    std::vector<double> rises;
    auto scan = [&](int length, auto pixelAt) {
        std::vector<double> light(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i)
            light[static_cast<size_t>(i)] = pixelAt(i).light();
        for (int i = 1; i + 2 < length; ++i) {
            const double d = light[static_cast<size_t>(i + 1)] - light[static_cast<size_t>(i)];
            auto steeper = [&](int k) {
                return std::fabs(light[static_cast<size_t>(k + 1)] -
                                 light[static_cast<size_t>(k)]) > std::fabs(d);
            };
            if (std::fabs(d) < 6 || steeper(i - 1) || steeper(i + 1))
                continue;
            int lo = 0, hi = 0;
            const double rise = riseAround(light, i, 64, lo, hi);
            if (rise < 0)
                continue;
            if (pixelAt(d > 0 ? lo : hi).light() < 12)
                rises.push_back(rise);
            i = hi; // one edge, counted once
        }
    };
    auto at = [&](int x, int y) {
        const std::uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return Pixel{p[0], p[1], p[2]};
    };
    for (int y = 0; y < height; y += step)
        scan(width, [&](int x) { return at(x, y); });
    for (int x = 0; x < width; x += step)
        scan(height, [&](int y) { return at(x, y); });
    return rises;
}

// The beams' sides: where the ambient layer drew them (its state after the
// frame), profiles across both long sides at points along the brighter half of
// each beam, sampled every quarter pixel; the 10-90% rise of each, in pixels.
std::vector<double> beamEdges(const std::vector<std::uint8_t>& rgba, int width, int height) {
    auto lightAt = [&](double px, double py) { // bilinear, pixel centres at + 0.5
        const double fx = std::clamp(px - 0.5, 0.0, width - 1.001);
        const double fy = std::clamp(py - 0.5, 0.0, height - 1.001);
        const int x = static_cast<int>(fx), y = static_cast<int>(fy);
        const double ax = fx - x, ay = fy - y;
        auto l = [&](int i, int j) {
            const std::uint8_t* p = &rgba[(static_cast<size_t>(j) * width + i) * 4];
            return Pixel{p[0], p[1], p[2]}.light();
        };
        return (1 - ay) * ((1 - ax) * l(x, y) + ax * l(x + 1, y)) +
               ay * ((1 - ax) * l(x, y + 1) + ax * l(x + 1, y + 1));
    };
    const double unit = width / 8.0; // pixels per view unit
    std::vector<double> rises;
    for (const AmbientBeam& b : scoreAmbient.beams) {
        const double a = b.angle * std::numbers::pi / 180;
        for (double along = 0.5; along <= 0.95; along += 0.05)
            for (double side : {-1.0, 1.0}) {
                // From well inside the beam to well outside it, across the side.
                std::vector<double> light;
                for (double across = -0.06; across <= 0.06; across += 0.25 / unit) {
                    const double u = along * b.length, v = side * (b.halfWidth + across);
                    const double x = b.x + u * std::cos(a) - v * std::sin(a);
                    const double y = b.y + u * std::sin(a) + v * std::cos(a);
                    if (std::fabs(x) > 3.95 || std::fabs(y) > 2.95)
                        break;
                    light.push_back(lightAt((x + 4) * unit, (3 - y) * unit));
                }
                if (light.size() < 8)
                    continue;
                int steepest = 0;
                for (int k = 0; k + 1 < static_cast<int>(light.size()); ++k)
                    if (std::fabs(light[static_cast<size_t>(k + 1)] -
                                  light[static_cast<size_t>(k)]) >
                        std::fabs(light[static_cast<size_t>(steepest + 1)] -
                                  light[static_cast<size_t>(steepest)]))
                        steepest = k;
                int lo = 0, hi = 0;
                const double rise = riseAround(light, steepest, 20, lo, hi);
                if (rise >= 0)
                    rises.push_back(rise * 0.25);
            }
    }
    return rises;
}

} // namespace

// Nothing moves or changes size with the resolution: at a moment of every
// section (the ground before the discs, the main sequence early, mid and late,
// the fade, the credits) the 1600 x 1200 frame, each 2 x 2 block averaged, is
// the 800 x 600 frame but for the edges the smaller one cuts to its pixels.
TEST(PictureSize, A1600x1200FrameBoxFilteredIsThe800x600Frame) {
    const std::string folder = binDir();
    for (double t : {2.0, 30.0, 90.0, 150.0, 165.5, 172.0, 177.0}) {
        SCOPED_TRACE("t = " + std::to_string(t));
        const std::vector<std::uint8_t> small = drawAt(folder, t, 800, 600);
        const std::vector<std::uint8_t> large = drawAt(folder, t, 1600, 1200);
        ASSERT_EQ(small.size(), 800u * 600 * 4);
        ASSERT_EQ(large.size(), 1600u * 1200 * 4);
        const double db = psnr(halve(large, 1600, 1200), small);
        std::printf("PSNR at %.1f s: %.1f dB\n", t, db);
        EXPECT_GT(db, 30.0);
        // Not a blank frame compared with another.
        long lit = 0;
        for (size_t i = 0; i < small.size(); i += 4)
            lit += small[i] + small[i + 1] + small[i + 2] > 60;
        EXPECT_GT(lit, 800 * 600 / 50);
    }
}

// At 4x (3200 x 2400, with the pictures drawn 4 times larger by canopy-assets
// --scale 4) the beams' sides and the trees' outlines rise at least twice as
// steeply drawn natively as the 800 x 600 frame enlarged with Lanczos.
TEST(PictureSize, NativeEdgesAreSharperThanTheScaledUpPicture) {
    const std::string dir = tempDir("picture_size_sharp");
    const std::string folder = dir + "/data4";
    ProgramResult r =
        runProgram({binDir() + "/canopy-assets", folder, "--no-music", "--quiet", "--scale", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
    fs::copy_file(binDir() + "/" + canopy::files::kMusic, folder + "/" + canopy::files::kMusic);

    const double t = 45.0;
    const std::vector<std::uint8_t> native =
        flipRows(drawAt(folder, t, 3200, 2400, true), 3200, 2400);
    const std::vector<std::uint8_t> enlarged =
        scaledUp(drawAt(folder, t, 800, 600, true), 3200, 2400, dir);
    ASSERT_EQ(native.size(), enlarged.size());
    // CANOPY_KEEP_SHOTS=DIR keeps the two frames and the same crop of each.
    if (const char* keep = std::getenv("CANOPY_KEEP_SHOTS")) {
        for (const auto& [name, picture] : {std::pair{"native", &native}, {"scaled", &enlarged}}) {
            writePng(std::string(keep) + "/" + name + "-3200x2400.png", 3200, 2400, 4, *picture);
            std::vector<std::uint8_t> crop;
            for (int y = 1000; y < 1600; ++y)
                crop.insert(crop.end(), picture->begin() + (y * 3200L + 1200) * 4,
                            picture->begin() + (y * 3200L + 2000) * 4);
            writePng(std::string(keep) + "/" + name + "-crop.png", 800, 600, 4, crop);
        }
    }
    const struct {
        const char* name;
        std::vector<double> native, scaled;
    } edges[] = {
        {"beam", beamEdges(native, 3200, 2400), beamEdges(enlarged, 3200, 2400)},
        {"tree", treeEdges(native, 3200, 2400, 8), treeEdges(enlarged, 3200, 2400, 8)},
    };
    for (const auto& e : edges) {
        SCOPED_TRACE(e.name);
        std::printf(
            "%s edges, median 10-90%% rise: native %.2f px (%zu), scaled up %.2f px (%zu)\n",
            e.name, median(e.native), e.native.size(), median(e.scaled), e.scaled.size());
        ASSERT_GT(e.native.size(), 40u);
        ASSERT_GT(e.scaled.size(), 40u);
        EXPECT_LE(2.0 * median(e.native), median(e.scaled));
    }
}

// What the program says of the picture and writes: --size draws at the box's own
// size and says so in the summary and the film's comment; --scale-up draws at
// 800 x 600, scales, and leaves the film as films were before.
TEST(PictureSize, SizeDrawsNativelyAndScaleUpScalesAndBothSaySo) {
    const std::string dir = tempDir("picture_size_films");
    struct Case {
        std::vector<std::string> extra;
        const char* summary;
        const char* inspect; // canopy-inspect video's last word
    } cases[] = {
        {{"--size", "1280x960"}, "seed 3, drawn at 1280x960, ", "native"},
        {{"--size", "1280x960", "--scale-up"},
         "seed 3, drawn at 800x600 and scaled to 1280x960, ",
         "scaled"},
        {{"--size", "1000x600"}, "seed 3, drawn at 800x600, ", "native"},
        {{"--size", "1920x1080"}, "seed 3, drawn at 1440x1080, ", "native"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string movie = dir + "/film" + std::to_string(n++) + ".mkv";
        std::vector<std::string> args = {binDir() + "/canopy",
                                         "--record",
                                         movie,
                                         "--seed",
                                         "3",
                                         "--fps",
                                         "5",
                                         "--start",
                                         "40",
                                         "--until",
                                         "41"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        SCOPED_TRACE(args.back());
        ProgramResult r = runProgram(args, {"DISPLAY="});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.summary), std::string::npos) << r.err;
        r = runProgram({binDir() + "/canopy-inspect", "video", movie});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(r.out.rfind(' ') + 1), c.inspect + std::string("\n")) << r.out;
    }
}

// The renderer's limit is read from the GL before anything is drawn; a --size
// whose picture is past it is one line and status 2, and --scale-up is the way
// round it. (llvmpipe draws 16384 x 16384, past the largest --size, so the
// limit is handed in here.)
TEST(PictureSize, APicturePastTheRenderersLimitIsRefusedInOneLine) {
    canopy::RecordOptions o;
    o.width = 7680;
    o.height = 4320;
    const struct {
        int maxWidth, maxHeight;
        int status;
    } cases[] = {{16384, 16384, 0}, {5760, 4320, 0}, {5759, 4320, 2}, {8192, 4319, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxWidth) + "x" + std::to_string(c.maxHeight));
        testing::internal::CaptureStderr();
        const int status =
            canopy::checkPictureFits(o, canopy::recordedPicture(o), c.maxWidth, c.maxHeight);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        if (c.status == 0)
            EXPECT_EQ(err, "");
        else
            EXPECT_EQ(err, "canopy: --size 7680x4320 needs a 5760x4320 picture; this renderer "
                           "draws at most " +
                               std::to_string(c.maxWidth) + "x" + std::to_string(c.maxHeight) +
                               " (--scale-up draws 800x600)\n");
    }
    EXPECT_EQ(canopy::recordedPicture(o).width, 5760);
    o.scaleUp = true;
    EXPECT_EQ(canopy::checkPictureFits(o, canopy::recordedPicture(o), 5759, 4320), 0);

    // And the largest --size the program takes records at its own size here.
    canopy::OffscreenContext& context = canopy::recordingContext();
    std::string error;
    ASSERT_TRUE(context.makeCurrent() || context.create(800, 600, error)) << error;
    const canopy::PictureLimit limit = canopy::pictureLimit();
    EXPECT_GE(limit.width, 5760);
    EXPECT_GE(limit.height, 4320);
    EXPECT_FALSE(context.resize(limit.width + 1, 600, error));
    EXPECT_EQ(error, "the renderer draws at most " + std::to_string(limit.width) + "x" +
                         std::to_string(limit.height) + " pixels");
    EXPECT_TRUE(context.resize(800, 600, error)) << error;
}
