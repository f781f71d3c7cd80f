// canopy-inspect triggers FILE [--plot OUT.png]: how an MP3 drives the score's
// spectrum triggers. Decodes it with the program's own analyser, traces bands
// 67, 72 and 162 at 60 frames a second, prints the accents per section and
// what misses the targets, and can draw the three bands over the whole piece
// with their thresholds and the score's marks (4.6, 163, 168, 178 s).
// Labels use DejaVu Sans through FreeType when it is installed.
#include "registry.h"

#include "platform/audio_analysis.h"
#include "platform/trigger_report.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kTriggersUsage = "FILE [--plot OUT.png]";

struct Rgb {
    std::uint8_t r, g, b;
};

class Canvas {
  public:
    Canvas(int w, int h, Rgb bg) : w_(w), h_(h), pixels_(static_cast<size_t>(w) * h * 3) {
        fill(0, 0, w, h, bg);
    }
    void blend(int x, int y, Rgb c, float a) {
        if (x < 0 || y < 0 || x >= w_ || y >= h_)
            return;
        std::uint8_t* p = &pixels_[(static_cast<size_t>(y) * w_ + x) * 3];
        p[0] = static_cast<std::uint8_t>(p[0] + (c.r - p[0]) * a);
        p[1] = static_cast<std::uint8_t>(p[1] + (c.g - p[1]) * a);
        p[2] = static_cast<std::uint8_t>(p[2] + (c.b - p[2]) * a);
    }
    void fill(int x0, int y0, int x1, int y1, Rgb c, float a = 1.0f) {
        for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w_, x1); ++x)
                blend(x, y, c, a);
    }
    bool save(const std::string& path) const {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(w_);
        image.height = static_cast<png_uint_32>(h_);
        image.format = PNG_FORMAT_RGB;
        return png_image_write_to_file(&image, path.c_str(), 0, pixels_.data(), 0, nullptr) != 0;
    }
    int width() const { return w_; }

  private:
    int w_, h_;
    std::vector<std::uint8_t> pixels_;
};

// Text labels; without the font the plot is drawn unlabelled.
class Labeller {
  public:
    Labeller() {
        if (FT_Init_FreeType(&library_))
            return;
        if (FT_New_Face(library_, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face_)) {
            face_ = nullptr;
            return;
        }
        FT_Set_Pixel_Sizes(face_, 0, 13);
    }
    ~Labeller() {
        if (face_)
            FT_Done_Face(face_);
        if (library_)
            FT_Done_FreeType(library_);
    }
    // Text with its baseline at y.
    void text(Canvas& canvas, int x, int y, const std::string& s, Rgb c) {
        if (!face_)
            return;
        for (unsigned char ch : s) {
            if (FT_Load_Char(face_, ch, FT_LOAD_RENDER))
                continue;
            const FT_GlyphSlot g = face_->glyph;
            for (unsigned row = 0; row < g->bitmap.rows; ++row)
                for (unsigned col = 0; col < g->bitmap.width; ++col)
                    canvas.blend(x + g->bitmap_left + static_cast<int>(col),
                                 y - g->bitmap_top + static_cast<int>(row), c,
                                 g->bitmap.buffer[row * g->bitmap.pitch + col] / 255.0f);
            x += static_cast<int>(g->advance.x >> 6);
        }
    }

  private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

bool drawPlot(const canopy::TriggerTrace& trace, const std::string& path) {
    const Rgb background{250, 250, 247}, ink{40, 40, 40}, grid{222, 222, 216}, mark{120, 120, 200},
        over{220, 90, 30}, limit{200, 30, 30};
    const Rgb bandColour[3] = {{40, 110, 170}, {60, 140, 80}, {130, 80, 160}};
    const char* const titles[3] = {"band 67 > 0.1: circles 0, shadows, flash, glide",
                                   "band 72 > 0.08: circles 1",
                                   "band 162 > 0.22: grain opacity, flash (coin toss)"};
    const int left = 56, right = 20, top = 34, panel = 210, gap = 34;
    const double seconds = std::max(1.0, (trace.frames() - 1) / canopy::kTraceFps);
    const int plotWidth = std::max(600, static_cast<int>(seconds * 9.0));
    Canvas canvas(left + plotWidth + right, top + 3 * (panel + gap), background);
    Labeller label;
    auto xOf = [&](double t) { return left + static_cast<int>(t / seconds * plotWidth); };

    for (int k = 0; k < 3; ++k) {
        const int y0 = top + k * (panel + gap);
        const float threshold = canopy::kTriggerBands[static_cast<size_t>(k)].threshold;
        const float yMax = threshold * 3.0f;
        auto yOf = [&](float v) {
            return y0 + panel - static_cast<int>(std::min(v, yMax) / yMax * panel);
        };
        for (int s = 0; s <= static_cast<int>(seconds); s += 10) {
            canvas.fill(xOf(s), y0, xOf(s) + 1, y0 + panel, grid);
            if (k == 2)
                label.text(canvas, xOf(s) - 8, y0 + panel + 16, std::to_string(s), ink);
        }
        for (int step = 1; step <= 3; ++step) {
            const float v = threshold * step;
            canvas.fill(left, yOf(v), left + plotWidth, yOf(v) + 1, grid);
            char value[16];
            std::snprintf(value, sizeof value, "%.2f", v);
            label.text(canvas, 8, yOf(v) + 5, value, ink);
        }
        // Each pixel column shows the range of the frames it covers; the part
        // over the threshold in orange.
        const auto& v = trace.bands[static_cast<size_t>(k)];
        for (int x = 0; x < plotWidth; ++x) {
            const size_t f0 = static_cast<size_t>(x * seconds / plotWidth * canopy::kTraceFps);
            const size_t f1 = std::min(
                v.size(),
                static_cast<size_t>((x + 1) * seconds / plotWidth * canopy::kTraceFps) + 1);
            if (f0 >= f1)
                continue;
            const float hi = *std::max_element(v.begin() + f0, v.begin() + f1);
            const float lo = *std::min_element(v.begin() + f0, v.begin() + f1);
            canvas.fill(left + x, yOf(hi), left + x + 1, yOf(lo) + 1, bandColour[k]);
            if (hi > threshold)
                canvas.fill(left + x, yOf(hi), left + x + 1, yOf(threshold), over);
        }
        canvas.fill(left, yOf(threshold), left + plotWidth, yOf(threshold) + 2, limit);
        canvas.fill(left, y0 + panel, left + plotWidth, y0 + panel + 1, ink);
        label.text(canvas, left + 4, y0 - 6, titles[k], ink);
    }
    const double marks[4] = {canopy::kMainSequenceStart, canopy::kFadeStart, canopy::kCreditsStart,
                             canopy::kDemoEnd};
    const char* const markNames[4] = {"4.6 circles", "163 fade", "168 credits", "178 end"};
    for (int m = 0; m < 4; ++m) {
        if (marks[m] > seconds)
            continue;
        const int x = xOf(marks[m]);
        for (int y = top - 8; y < top + 3 * (panel + gap) - gap; y += 6)
            canvas.fill(x, y, x + 1, y + 3, mark);
        label.text(canvas, x + 3, 14 + (m % 2) * 12, markNames[m], mark);
    }
    return canvas.save(path);
}

int triggersUsage() {
    std::fprintf(stderr, "usage: canopy-inspect triggers %s\n", kTriggersUsage);
    return 2;
}

int runTriggers(const std::vector<std::string>& args) {
    std::string file, plot;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--plot" && i + 1 < args.size())
            plot = args[++i];
        else if (!args[i].empty() && args[i][0] != '-' && file.empty())
            file = args[i];
        else
            return triggersUsage();
    }
    if (file.empty())
        return triggersUsage();

    std::vector<float> mono;
    std::string error;
    if (!canopy::decodeMonoMix(file, mono, error)) {
        std::fprintf(stderr, "canopy-inspect triggers: %s\n", error.c_str());
        return 1;
    }
    const canopy::TriggerTrace trace = canopy::traceTriggers(mono);
    const double seconds = static_cast<double>(mono.size()) / canopy::kAnalysisRate;
    const auto stats = canopy::summariseTriggers(trace, mono, canopy::scoreSections(seconds));
    std::printf("%s: %.1f s\n%s", file.c_str(), seconds,
                canopy::formatTriggerReport(stats).c_str());
    const auto problems = canopy::triggerTargetProblems(stats);
    for (const std::string& p : problems)
        std::printf("missed: %s\n", p.c_str());
    if (problems.empty())
        std::printf("bands 67 and 72 meet their targets in the main sequence\n");
    if (!plot.empty() && !drawPlot(trace, plot)) {
        std::fprintf(stderr, "canopy-inspect triggers: cannot write \"%s\"\n", plot.c_str());
        return 1;
    }
    return 0;
}

const InspectCommand kTriggersCommand{{"triggers", kTriggersUsage, runTriggers}};

} // namespace
