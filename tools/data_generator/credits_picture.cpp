// The closing credits picture "data/image1.png": white text with alpha on a
// transparent square, set with FreeType in DejaVu. The presentation tints it
// olive at alpha 0.7 over near-white, so the strokes are kept solid.
#include "generators.h"
#include "text_raster.h"

namespace assets {

namespace {

constexpr int kSize = 512;
constexpr int kMargin = 40;

struct CreditLine {
    const char* label; // bold, in the left column; null for a continuation
    const char* text;
};

// Honest and generic: what the piece is, who made it and with what.
constexpr CreditLine kLines[] = {
    {"code", "the Canopy developers"},
    {"music", "our own synthesiser"},
    {"type", "DejaVu"},
    {"made with", "C++, OpenGL, GLFW,"},
    {nullptr, "SDL2, libmpg123,"},
    {nullptr, "kissfft, libpng,"},
    {nullptr, "FreeType and LAME"},
};

} // namespace

bool writeCreditsPicture(Output& out) {
    FontFace title, label, body;
    std::string error;
    if (!title.open(kDejaVuSerif, 112, error) || !label.open(kDejaVuSansBold, 23, error) ||
        !body.open(kDejaVuSans, 25, error)) {
        out.fail(error);
        return false;
    }
    CoverageImage image(kSize, kSize);
    int baseline = kMargin + title.ascender() - 6;
    title.draw(image, kMargin - 4, baseline, "Canopy");
    baseline += title.descender() + 6;
    // A thin rule under the title.
    for (int y = baseline; y < baseline + 3; ++y)
        for (int x = kMargin; x < kSize - kMargin; ++x)
            image.pixels[static_cast<size_t>(y) * kSize + x] = 255;
    baseline += 14 + body.ascender();
    body.draw(image, kMargin, baseline, "light and sound in real time");
    baseline += 30;

    const int column = kMargin + label.measure("made with") + 16;
    for (const CreditLine& line : kLines) {
        // A little air before the list of tools.
        baseline += (line.label && std::string(line.label) == "made with") ? 46 : 32;
        if (line.label)
            label.draw(image, kMargin, baseline, line.label);
        body.draw(image, column, baseline, line.text);
    }

    std::vector<std::uint8_t> rgba(static_cast<size_t>(kSize) * kSize * 4, 255);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        rgba[i * 4 + 3] = image.pixels[i];
    return out.writePng("data/image1.png", kSize, kSize, 4, rgba);
}

} // namespace assets
