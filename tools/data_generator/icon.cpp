// The program's icon, for desktop menus: canopy.svg (scalable) and canopy.png
// (kIconPixels square), drawn by one function with Cairo, once into an SVG
// surface and once into pixels. The presentation's own motifs: a red sun and an
// orbiting white disc over a pale evening sky, red beams, and black tree crowns
// along the bottom, inside a rounded square.
#include "generators.h"

#include "common/canvas.h"

#include <cairo-svg.h>

#include <cmath>

namespace canopy::datagen {

namespace {

constexpr double kSide = 256.0; // the drawing's units: the PNG's pixels, the SVG's px
constexpr double kPi = 3.14159265358979323846;

void roundedSquare(cairo_t* cr, double inset, double radius) {
    const double a = inset, b = kSide - inset;
    cairo_new_sub_path(cr);
    cairo_arc(cr, b - radius, a + radius, radius, -kPi / 2, 0);
    cairo_arc(cr, b - radius, b - radius, radius, 0, kPi / 2);
    cairo_arc(cr, a + radius, b - radius, radius, kPi / 2, kPi);
    cairo_arc(cr, a + radius, a + radius, radius, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void disc(cairo_t* cr, double x, double y, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
}

// A crown of overlapping round clumps on a short trunk, standing on y = base.
void tree(cairo_t* cr, double x, double base, double size) {
    cairo_rectangle(cr, x - size * 0.07, base - size * 0.55, size * 0.14, size * 0.6);
    const double clumps[][3] = {{0.0, -0.95, 0.36},
                                {-0.32, -0.7, 0.3},
                                {0.32, -0.72, 0.3},
                                {-0.15, -0.5, 0.28},
                                {0.18, -0.48, 0.27}};
    for (const auto& c : clumps)
        disc(cr, x + c[0] * size, base + c[1] * size, c[2] * size);
}

void drawIcon(cairo_t* cr) {
    roundedSquare(cr, 12, 44);
    cairo_clip(cr);

    // The sky: a deep red dusk at the top, pale at the horizon.
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 12, 0, kSide - 12);
    cairo_pattern_add_color_stop_rgb(sky, 0.0, 0.30, 0.04, 0.09);
    cairo_pattern_add_color_stop_rgb(sky, 0.55, 0.86, 0.42, 0.36);
    cairo_pattern_add_color_stop_rgb(sky, 1.0, 0.99, 0.90, 0.80);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);

    // Beams from the sun, fading outwards.
    const double sunX = 128, sunY = 104;
    cairo_pattern_t* glow = cairo_pattern_create_radial(sunX, sunY, 20, sunX, sunY, 150);
    cairo_pattern_add_color_stop_rgba(glow, 0.0, 1.0, 0.25, 0.2, 0.75);
    cairo_pattern_add_color_stop_rgba(glow, 1.0, 1.0, 0.25, 0.2, 0.0);
    for (int i = 0; i < 6; ++i) {
        const double angle = -kPi / 2 + (i - 2.5) * 0.42;
        cairo_move_to(cr, sunX, sunY);
        cairo_arc(cr, sunX, sunY, 190, angle - 0.07, angle + 0.07);
        cairo_close_path(cr);
    }
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);

    // The sun, and a white disc on its orbit.
    cairo_set_source_rgb(cr, 0.85, 0.06, 0.08);
    disc(cr, sunX, sunY, 46);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.55);
    cairo_set_line_width(cr, 3);
    cairo_save(cr);
    cairo_translate(cr, sunX, sunY);
    cairo_scale(cr, 1.0, 0.42);
    cairo_arc(cr, 0, 0, 78, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    disc(cr, sunX + 70, sunY + 14, 13);
    cairo_fill(cr);

    // Black crowns along the ground, cut by the square's edge.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    tree(cr, 54, 226, 84);
    tree(cr, 204, 228, 70);
    tree(cr, 130, 232, 38);
    cairo_rectangle(cr, 0, 222, kSide, kSide);
    cairo_fill(cr);
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

bool writeIcon(Output& out) {
    std::string svg;
    cairo_surface_t* surface =
        cairo_svg_surface_create_for_stream(appendToString, &svg, kSide, kSide);
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
    cairo_t* cr = cairo_create(surface);
    drawIcon(cr);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface); // writes the document's end
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        out.failOn(kIconSvg, cairo_status_to_string(status));
        return false;
    }
    if (!out.writeBytes(kIconSvg, svg))
        return false;

    tools::Canvas canvas(CAIRO_FORMAT_ARGB32, kIconPixels, kIconPixels);
    cairo_scale(canvas.cr(), kIconPixels / kSide, kIconPixels / kSide);
    drawIcon(canvas.cr());
    if (!canvas.error().empty()) {
        out.failOn(kIconPng, canvas.error());
        return false;
    }
    return out.writeRgbaPng(kIconPng, kIconPixels, kIconPixels, canvas.rgbaFromColour({0, 0, 0}));
}

} // namespace canopy::datagen
