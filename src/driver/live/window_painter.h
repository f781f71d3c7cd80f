// The window painter: filled rectangles and text in window pixels, drawn over
// the window after the picture is scaled into it (the overlay, the notice). One
// set-up of the fixed-function state for all of them, listed in
// window_painter.cpp, set when a painter is made and given back when it goes.
// Text is the text face (graphics/text_face.h: DejaVu Sans, rasterised at the
// size asked for), not the presentation's bitmap font, which is the credits'.
// Needs a current GL context.
#pragma once

#include <optional>
#include <string>

namespace canopy {

struct PictureBox;

class TextFace;

// True when text can be drawn: the text face's file was found (fontconfig) and
// FreeType reads it. The first call looks; `problem` (when given) receives
// the one-line reason when not.
bool fontUsable(std::string* problem = nullptr);

// The text face at `pixels` (its em, 4..256) in the current context, made on
// first use and kept (a few sizes); null when fontUsable() is false.
const TextFace* textFace(int pixels);

// Deletes the faces' textures (while the context they were made in is
// current); the next text makes them again.
void releaseTextFaces();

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

    // A run of Latin-1 text whose line box has its top-left corner at (x, y)
    // (rounded to whole pixels), in the text face at `height` pixels (its em,
    // rounded), in `colour` blended by the glyphs' coverage. Each glyph is the
    // face's own rendering at that size, texel for texel on whole pixels, so
    // it is crisp at any size. Draws nothing without a usable face.
    void text(float x, float y, const std::string& text, float height, const PaintColour& colour);

    // The width of `text` drawn `height` pixels high: the sum of its glyphs'
    // whole-pixel advances; 0 without a usable face.
    static float textWidth(const std::string& text, float height);

  private:
    enum class Batch { None, Shapes, Text };
    void begin(Batch batch, unsigned texture = 0);
    void end();

    int windowX_, windowY_, windowHeight_;
    int savedFramebuffer_ = 0;
    int savedMatrixMode_ = 0;
    Batch batch_ = Batch::None;
    unsigned texture_ = 0; // the face's texture of the text batch
};

} // namespace canopy
