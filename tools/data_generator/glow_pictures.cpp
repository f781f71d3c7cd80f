// The soft pictures, drawn with Cairo's gradients: the ambient blossom
// (kAmbientImage), the disc (kCircleImage) and the shadow band
// (kGradientImage). The first two are near white, so the presentation's white
// and red tints show as they are; the band is black and only its alpha counts.
// Soft edges are gradient stops or mesh-patch corners sampled from smooth
// profiles, so the pictures keep no hard outline anywhere.
#include "generators.h"

#include "common/canvas.h"
#include "facts/data_files.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace canopy::datagen {

namespace {

constexpr int kSize = 256;
constexpr double kPi = 3.14159265358979323846;

double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

struct Rgba {
    double r, g, b, a;
};

// A picture in -1..1 both ways, y up.
void toUnitSquare(cairo_t* cr) {
    cairo_translate(cr, kSize * 0.5, kSize * 0.5);
    cairo_scale(cr, kSize * 0.5, -kSize * 0.5);
}

// A radial gradient around (cx, cy) with `stops` stops sampled from f(r) for
// r in 0..radius; beyond, the last stop's colour.
template <class F>
cairo_pattern_t* radialGradient(double cx, double cy, double radius, int stops, F f) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0.0, cx, cy, radius);
    for (int i = 0; i <= stops; ++i) {
        const double t = static_cast<double>(i) / stops;
        const Rgba c = f(t * radius);
        cairo_pattern_add_color_stop_rgba(p, t, c.r, c.g, c.b, c.a);
    }
    return p;
}

// Paints `pattern` with `op` and lets it go.
void paint(cairo_t* cr, cairo_pattern_t* pattern, cairo_operator_t op = CAIRO_OPERATOR_OVER) {
    cairo_set_operator(cr, op);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_pattern_destroy(pattern);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

// A soft round dot: alpha `peak` out to `solid`, falling smoothly to 0 at `radius`.
void softDot(cairo_t* cr, double x, double y, double solid, double radius, double peak,
             Rgba colour) {
    paint(cr, radialGradient(x, y, radius, 12, [&](double r) {
              return Rgba{colour.r, colour.g, colour.b, peak * smoothstep(radius, solid, r)};
          }));
}

// Mesh patches over a grid of points in polar form: point (i, j) of a
// `columns` x `rows` grid is at angle angleOf(i, j), radius radiusOf(i, j) and
// has colour colourOf(i, j); each cell of four neighbours is one patch.
template <class Angle, class Radius, class Colour>
void addPolarGrid(cairo_pattern_t* mesh, int columns, int rows, Angle angleOf, Radius radiusOf,
                  Colour colourOf) {
    auto corner = [&](int i, int j, int n, bool move) {
        const double a = angleOf(i, j), r = radiusOf(i, j);
        const Rgba c = colourOf(i, j);
        if (move)
            cairo_mesh_pattern_move_to(mesh, r * std::cos(a), r * std::sin(a));
        else
            cairo_mesh_pattern_line_to(mesh, r * std::cos(a), r * std::sin(a));
        cairo_mesh_pattern_set_corner_color_rgba(mesh, n, c.r, c.g, c.b, c.a);
    };
    for (int i = 0; i + 1 < columns; ++i) {
        for (int j = 0; j + 1 < rows; ++j) {
            cairo_mesh_pattern_begin_patch(mesh);
            corner(i, j, 0, true);
            corner(i + 1, j, 1, false);
            corner(i + 1, j + 1, 2, false);
            corner(i, j + 1, 3, false);
            cairo_mesh_pattern_end_patch(mesh);
        }
    }
}

// [SECTION] The blossom: five petals in a soft halo; warm at the heart, white
// petals with faint veins, a ring of stamens. Transparent well inside the
// square's edge.

// White, blushing towards the petal tips.
Rgba petalColour(double r, double alpha) {
    const double blush = smoothstep(0.35, 0.75, r) * 0.12;
    return {1.0, 1.0 - blush, 1.0 - blush * 0.6, alpha};
}

// The petals' outline: five rounded lobes with a slight notch at each tip,
// one pointing straight down.
double petalEdge(double angle) {
    const double lobe = 0.5 + 0.5 * std::cos(5.0 * (angle + kPi * 0.5));
    return 0.36 + 0.4 * std::pow(lobe, 0.4) - 0.06 * std::pow(lobe, 12.0);
}

void drawBlossom(cairo_t* cr) {
    paint(cr, radialGradient(0, 0, 0.98, 48, [](double r) {
              return petalColour(r,
                                 0.6 * std::exp(-r * r / (0.55 * 0.55)) * smoothstep(0.98, 0.6, r));
          }));

    // The petals, solid to 0.1 inside the outline and fading out to 0.04
    // beyond: nested outlines, each adding just enough coverage that the
    // union follows a smoothstep across the edge.
    cairo_push_group(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    const int layers = 16;
    const double outer = 0.04, inner = -0.1, step = (outer - inner) / layers;
    double covered = 0.0; // the union's alpha so far
    for (int k = 0; k <= layers; ++k) {
        const double target =
            k == layers ? 1.0 : smoothstep(outer, inner, outer - (k + 0.5) * step);
        const double alpha = 1.0 - (1.0 - target) / (1.0 - covered);
        covered = target;
        const int points = 5 * 96;
        for (int i = 0; i < points; ++i) {
            const double a = 2.0 * kPi * i / points;
            const double r = petalEdge(a) + outer - k * step;
            cairo_line_to(cr, r * std::cos(a), r * std::sin(a));
        }
        cairo_close_path(cr);
        cairo_save(cr);
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, alpha);
        cairo_restore(cr);
    }
    // Veins: thin wedges taking a little from the petals, from the heart out.
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    cairo_pattern_t* veins = radialGradient(0, 0, 0.8, 16, [](double r) {
        return Rgba{0, 0, 0, 0.136 * smoothstep(0.1, 0.5, r)};
    });
    cairo_set_source(cr, veins);
    for (int k = 0; k < 30; ++k) {
        const double a = k * kPi / 15.0 - kPi * 0.5, spread = 0.013;
        cairo_move_to(cr, 0.0, 0.0);
        cairo_line_to(cr, 0.8 * std::cos(a - spread), 0.8 * std::sin(a - spread));
        cairo_line_to(cr, 0.8 * std::cos(a + spread), 0.8 * std::sin(a + spread));
        cairo_close_path(cr);
    }
    cairo_fill(cr);
    cairo_pattern_destroy(veins);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // The coverage becomes the mask of the petals' colours.
    cairo_pattern_t* petals = cairo_pop_group(cr);
    cairo_pattern_t* colour =
        radialGradient(0, 0, 0.8, 32, [](double r) { return petalColour(r, 0.88); });
    cairo_set_source(cr, colour);
    cairo_mask(cr, petals);
    cairo_pattern_destroy(colour);
    cairo_pattern_destroy(petals);

    // The golden heart and its ring of stamens.
    const Rgba gold{1.0, 0.86, 0.55, 1.0};
    softDot(cr, 0.0, 0.0, 0.05, 0.16, 1.0, gold);
    for (int k = 0; k < 10; ++k) {
        const double a = k * kPi / 5.0 + 0.3;
        softDot(cr, 0.17 * std::cos(a), 0.17 * std::sin(a), 0.015, 0.035, 1.0, gold);
    }
}

// [SECTION] The disc: a round cell under a lens: a soft opaque rim, a paler
// body that thickens towards the rim, eight soft segments around a dense
// nucleus, and a ring of small bright granules.
//
// The smallest discs of the score (the moons, 48 pixels across) read mipmap
// level 3, whose texels span 8 of these, and the texture repeats: the disc ends
// that far inside the square's edges, so the opposite edge blends in nothing.

constexpr double kDiscClearTexels = 8.0; // left empty at each edge
// The disc, which clears everything past radius 1 of its own units, in this
// much of the unit square.
constexpr double kDiscRoom = 1.0 - kDiscClearTexels / (kSize * 0.5);

void drawDisc(cairo_t* cr) {
    cairo_scale(cr, kDiscRoom, kDiscRoom);
    const Rgba white{1, 1, 1, 1};
    // The body, rippling faintly.
    paint(cr, radialGradient(0, 0, 1.0, 96, [](double r) {
              return Rgba{1, 1, 1,
                          0.3 + 0.18 * smoothstep(0.2, 0.75, r) +
                              0.05 * std::cos(r * 30.0) * smoothstep(0.2, 0.3, r)};
          }));

    // Segment walls: soft, slightly curved, fading out before the rim.
    const double across[] = {-0.2, -0.15, -0.1, -0.05, 0.0, 0.05, 0.1, 0.15, 0.2};
    const int columns = static_cast<int>(std::size(across)), rows = 25;
    cairo_pattern_t* walls = cairo_pattern_create_mesh();
    for (int wall = 0; wall < 8; ++wall) {
        auto radius = [&](int, int j) { return 0.18 + 0.6 * j / (rows - 1); };
        auto angle = [&](int i, int j) {
            return wall * kPi / 4.0 - 0.35 * radius(i, j) + across[i];
        };
        auto colour = [&](int i, int j) {
            const double r = radius(i, j);
            const double profile = std::pow(std::cos(4.0 * across[i]), 14.0);
            return Rgba{1, 1, 1,
                        0.35 * profile * smoothstep(0.18, 0.32, r) *
                            (1.0 - smoothstep(0.6, 0.78, r))};
        };
        addPolarGrid(walls, columns, rows, angle, radius, colour);
    }
    paint(cr, walls);

    for (int k = 0; k < 16; ++k) {
        const double a = k * kPi / 8.0 + 0.2;
        softDot(cr, 0.6 * std::cos(a), 0.6 * std::sin(a), 0.02, 0.05, 0.6, white);
    }
    // The rim takes over from the body: alpha * (1 - rim) + 0.95 * rim.
    paint(cr,
          radialGradient(0, 0, 1.0, 50,
                         [](double r) {
                             return Rgba{0, 0, 0, smoothstep(0.72, 0.88, r)};
                         }),
          CAIRO_OPERATOR_DEST_OUT);
    paint(cr,
          radialGradient(0, 0, 1.0, 50,
                         [](double r) {
                             return Rgba{1, 1, 1, 0.95 * smoothstep(0.72, 0.88, r)};
                         }),
          CAIRO_OPERATOR_ADD);
    softDot(cr, 0.0, 0.0, 0.15, 0.21, 0.9, white);
    // Nothing beyond the disc's edge.
    paint(cr,
          radialGradient(0, 0, 1.0, 50,
                         [](double r) {
                             return Rgba{0, 0, 0, 1.0 - smoothstep(0.92, 0.975, r)};
                         }),
          CAIRO_OPERATOR_DEST_IN);
    // Light from the upper left gives the body a little roundness: grey from
    // 0.76 to 1 along that direction, over whatever alpha is there.
    const double reach = 1.0 / (0.6 * std::sqrt(2.0)) / std::sqrt(2.0);
    cairo_pattern_t* light = cairo_pattern_create_linear(reach, -reach, -reach, reach);
    cairo_pattern_add_color_stop_rgb(light, 0.0, 0.76, 0.76, 0.76);
    cairo_pattern_add_color_stop_rgb(light, 1.0, 1.0, 1.0, 1.0);
    paint(cr, light, CAIRO_OPERATOR_ATOP);
}

// [SECTION] The shadow band: alpha 1 down the centre column, falling smoothly
// (cos squared) to 0 at both sides; the same on every row.

void drawShadow(cairo_t* cr) {
    cairo_pattern_t* band = cairo_pattern_create_linear(-1.0, 0.0, 1.0, 0.0);
    const int stops = 64;
    for (int i = 0; i <= stops; ++i) {
        const double t = static_cast<double>(i) / stops;
        const double c = std::cos((t * 2.0 - 1.0) * kPi * 0.5);
        cairo_pattern_add_color_stop_rgba(band, t, 0, 0, 0, c * c);
    }
    paint(cr, band);
}

bool writeGlow(Output& out, const char* name, cairo_format_t format, void (*draw)(cairo_t*)) {
    tools::Canvas canvas(format, kSize * pictureScale(), kSize * pictureScale());
    if (pictureScale() != 1)
        cairo_scale(canvas.cr(), pictureScale(), pictureScale());
    toUnitSquare(canvas.cr());
    draw(canvas.cr());
    if (!canvas.error().empty()) {
        out.failOn(name, "cannot draw: " + canvas.error());
        return false;
    }
    return out.writeRgbaPng(name, canvas.width(), canvas.height(),
                            format == CAIRO_FORMAT_A8 ? canvas.rgbaFromCoverage({0, 0, 0})
                                                      : canvas.rgbaFromColour({255, 255, 255}));
}

} // namespace

bool writeGlowPictures(Output& out) {
    return writeGlow(out, canopy::files::kAmbientImage, CAIRO_FORMAT_ARGB32, drawBlossom) &&
           writeGlow(out, canopy::files::kCircleImage, CAIRO_FORMAT_ARGB32, drawDisc) &&
           writeGlow(out, canopy::files::kGradientImage, CAIRO_FORMAT_A8, drawShadow);
}

} // namespace canopy::datagen
