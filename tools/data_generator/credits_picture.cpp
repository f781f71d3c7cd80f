// The closing credits picture (kCreditsImage): dark text with alpha on a
// transparent square, set in DejaVu with Cairo. The presentation multiplies it
// by olive (0.5, 0.5, 0) at alpha 0.7 over its near-white ground: white text
// would come out a pale olive (about 2.5 : 1 against the ground), this dark
// ink an olive grey at about 7 : 1. The strokes are kept solid.
#include "generators.h"

#include "common/canvas.h"
#include "common/fonts.h"
#include "facts/data_files.h"

#include <cmath>
#include <string>

namespace canopy::datagen {

namespace {

constexpr int kSize = 512;
constexpr int kMargin = 40;
// The ink: dark enough to read under the tint, light enough that the tint's
// olive still shows in it.
constexpr tools::Rgb8 kInk{40, 40, 40};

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
    {nullptr, "kissfft, libpng, Cairo,"},
    {nullptr, "FreeType and LAME"},
};

// One face at one size, with its whole-pixel ascent and descent.
struct Type {
    tools::FontFace face;
    double size = 0;
    int ascent = 0;
    int descent = 0;

    bool open(const char* family, bool bold, double pixels, std::string& error) {
        size = pixels;
        return face.open(family, bold, error);
    }
    void use(cairo_t* cr) {
        cairo_set_font_face(cr, face.face());
        cairo_set_font_size(cr, size);
        cairo_font_extents_t e;
        cairo_font_extents(cr, &e);
        ascent = static_cast<int>(std::ceil(e.ascent - 1e-6));
        descent = static_cast<int>(std::ceil(e.descent - 1e-6));
    }
};

// Sets `text` from pen (x, baseline); returns the pen's end.
double show(cairo_t* cr, Type& type, double x, double baseline, const std::string& text) {
    type.use(cr);
    double end = x;
    const auto glyphs = tools::setLine(cr, x, baseline, text, &end);
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    return end;
}

} // namespace

bool writeCreditsPicture(Output& out) {
    const char* name = canopy::files::kCreditsImage;
    Type title, label, body;
    std::string error;
    if (!title.open("DejaVu Serif", false, 112, error) ||
        !label.open("DejaVu Sans", true, 23, error) ||
        !body.open("DejaVu Sans", false, 25, error)) {
        out.failOn(name, error);
        return false;
    }
    tools::Canvas canvas(CAIRO_FORMAT_A8, kSize * pictureScale(), kSize * pictureScale());
    cairo_t* cr = canvas.cr();
    // Set in the 512-texel picture's units at any scale: the same page, sharper.
    if (pictureScale() != 1)
        cairo_scale(cr, pictureScale(), pictureScale());
    tools::setTextOptions(cr);
    title.use(cr);
    body.use(cr);
    label.use(cr);

    int baseline = kMargin + title.ascent - 6;
    show(cr, title, kMargin - 4, baseline, "Canopy");
    baseline += title.descent + 6;
    // A rule under the title, thick enough to keep a solid row where the credits
    // draw the picture at 320 pixels from its second mipmap level.
    cairo_rectangle(cr, kMargin, baseline, kSize - 2 * kMargin, 6);
    cairo_fill(cr);
    baseline += 17 + body.ascent;
    show(cr, body, kMargin, baseline, "light and sound in real time");
    baseline += 30;

    double labelEnd = 0.0;
    label.use(cr);
    tools::setLine(cr, 0.0, 0.0, "made with", &labelEnd);
    const int column = kMargin + static_cast<int>(std::lround(labelEnd)) + 16;
    for (const CreditLine& line : kLines) {
        // A little air before the list of tools.
        baseline += (line.label && std::string(line.label) == "made with") ? 46 : 32;
        if (line.label)
            show(cr, label, kMargin, baseline, line.label);
        show(cr, body, column, baseline, line.text);
    }
    if (!canvas.error().empty()) {
        out.failOn(name, "cannot draw: " + canvas.error());
        return false;
    }
    return out.writeRgbaPng(name, canvas.width(), canvas.height(), canvas.rgbaFromCoverage(kInk));
}

} // namespace canopy::datagen
