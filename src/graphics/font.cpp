// Font: proportional text from a 16 x 16 glyph texture and 256 widths read as text.
// Needs a current GL context and the GLFW window that owns it (print sizes its
// view to that window).
#include "graphics/font.h"

#include "platform/file_check.h"
#include "platform/report.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <istream>

namespace {
constexpr float kCell = 0.0625f;       // one cell of the 16 x 16 grid, in texture coordinates
constexpr float kWidthUnit = 0.03125f; // widths count 1/32 of a cell
} // namespace

int canopy::readFontWidths(std::istream& in, int (&widths)[256]) {
    int count = 0;
    for (; count < 256; ++count) {
        int value = 0;
        // A failed extraction may still store a value (an out-of-range number
        // gives INT_MAX): only what was read cleanly counts as supplied.
        if (!(in >> value))
            break;
        widths[count] = value;
    }
    for (int i = count; i < 256; ++i)
        widths[i] = 0;
    return count;
}

canopy::FontGlyph canopy::fontGlyph(const Font& font, unsigned char code) {
    const float width = static_cast<float>(font.widths[code]) * kWidthUnit;
    return {font.texCoords[code][0], font.texCoords[code][1], width * kCell, kCell, width};
}

namespace {

// Reads the metrics file into `widths`. The widths it does not supply stay 0, and a
// file that does not supply all 256 gets one line saying where it stopped.
void readMetricsFile(const char* fileName, int (&widths)[256]) {
    std::fill(std::begin(widths), std::end(widths), 0);
    canopy::ReadFile file = canopy::openReadFileOrRefuse(fileName);
    if (file.nonFileKind())
        return;
    const int openError = file.openError();
    canopy::FileStream metrics(std::move(file));
    if (!metrics) {
        canopy::reportFile(fileName, "cannot be opened (%s): every glyph width is 0",
                           std::strerror(openError));
        return;
    }
    const int count = canopy::readFontWidths(metrics, widths);
    if (count == 256)
        return;
    if (metrics.bad())
        canopy::reportFile(fileName, "read error after %d of the 256 widths; the rest are 0",
                           count);
    else if (!metrics.eof())
        canopy::reportFile(fileName, "width %d is not a number in range; it and the rest are 0",
                           count + 1);
    else if (count == 0)
        canopy::reportFile(fileName, "holds no widths: every glyph width is 0");
    else
        canopy::reportFile(fileName, "holds only %d of the 256 widths; the rest are 0", count);
}

} // namespace

Font::Font(const char* textureFile, const char* metricsFile) {
    texture = new Texture(textureFile, GL_TEXTURE_2D, canopy::kPictureTextureFlags);
    readMetricsFile(metricsFile, widths);
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            texCoords[16 * i + j][0] = static_cast<float>(j) * kCell;
            texCoords[16 * i + j][1] = static_cast<float>(i) * kCell;
        }
    }
}

Font::~Font() {
    delete texture;
}

void Font::print(float x, float y, float scale, const char* format, ...) {
    if (!format)
        return;
    GLFWwindow* window = glfwGetCurrentContext();
    if (!window)
        return; // no window, no context: nothing to size the view to or draw on

    // Bounded: a longer text is cut at 255 characters rather than written past the end.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); // outside the saved groups: it stays filled
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);

    // One unit is one window pixel, the origin the lower-left corner.
    glPushMatrix(); // the caller's current stack, normally the model-view one
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    int w = 0, h = 0;
    glfwGetWindowSize(window, &w, &h);
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(x, y, 0);
    glScalef(scale, scale, 1);

    texture->bind();
    for (const char* p = text; *p; ++p) {
        const canopy::FontGlyph g = canopy::fontGlyph(*this, static_cast<unsigned char>(*p));
        glBegin(GL_QUADS);
        glTexCoord2f(g.u, g.v + g.dv);
        glVertex2f(0, 0);
        glTexCoord2f(g.u + g.du, g.v + g.dv);
        glVertex2f(g.width, 0);
        glTexCoord2f(g.u + g.du, g.v);
        glVertex2f(g.width, 1);
        glTexCoord2f(g.u, g.v);
        glVertex2f(0, 1);
        glEnd();
        glTranslatef(g.width, 0, 0);
    }

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}
