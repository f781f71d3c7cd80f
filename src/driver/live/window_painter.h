// The window painter: filled rectangles and text in window pixels, drawn over
// the window after the picture is scaled into it (the overlay, the notice). One
// set-up of the fixed-function state for all of them, listed in
// window_painter.cpp, set when a painter is made and given back when it goes.
// Text is the presentation's bitmap font (demoFont). Needs a current GL context.
#pragma once

#include <optional>
#include <string>

namespace canopy {

struct PictureBox;

// What keeps demoFont from drawing text: nothing, its picture (none, or less
// than one pixel for each of its 16 x 16 cells) or its widths (all 0).
enum class FontFault { None, Picture, Widths };
FontFault fontFault();

// True when demoFont draws text (fontFault() is None).
bool fontUsable();

// Pixels of one of demoFont's glyph cells (its picture's width / 16); 0 when
// the font is not usable.
int fontCell();

// demoFont's 256 advances (1/32 of a cell), or null when the font is not usable.
const int* fontWidths();

struct PaintColour {
    float r, g, b, a = 1; // 0..1
};

class WindowPainter {
  public:
    // Window pixels over `window`, the framebuffer's rectangle: x to the right
    // and y down from its top-left corner. Draws into the framebuffer bound now,
    // or into `framebuffer` when given (0 is the window's own); the binding
    // comes back with the rest.
    explicit WindowPainter(const PictureBox& window,
                           std::optional<unsigned> framebuffer = std::nullopt);
    // Every state the painter set is given back as it found it.
    ~WindowPainter();
    WindowPainter(const WindowPainter&) = delete;
    WindowPainter& operator=(const WindowPainter&) = delete;

    // From now on nothing is drawn outside this rectangle (whole pixels: the
    // corner truncated, the size rounded up).
    void clip(float x, float y, float width, float height);

    // An opaque rectangle.
    void fill(float x, float y, float width, float height, const PaintColour& colour);

    // A run of text whose first glyph cell has its top-left corner at (x, y),
    // each glyph `height` pixels high, in `colour` blended by the font's alpha.
    // At a whole multiple of the font's cell the glyphs are sampled texel for
    // texel, so they stay sharp; at any other height they are filtered. Draws
    // nothing without a usable font.
    void text(float x, float y, const std::string& text, float height, const PaintColour& colour);

    // The width of `text` drawn `height` pixels high: the sum of its glyphs'
    // advances; 0 without a usable font.
    static float textWidth(const std::string& text, float height);

  private:
    enum class Batch { None, Shapes, Sharp, Filtered };
    void begin(Batch batch);
    void end();

    int windowX_, windowY_, windowHeight_;
    int savedFramebuffer_ = 0;
    int savedMatrixMode_ = 0;
    Batch batch_ = Batch::None;
    std::optional<int> fontCell_; // read at the first text
    bool fontFiltersSaved_ = false;
    int fontMinFilter_ = 0, fontMagFilter_ = 0; // the font's own, put back at the end
};

} // namespace canopy
