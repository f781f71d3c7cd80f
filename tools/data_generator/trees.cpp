// The tree silhouettes (facts/data_files.h: the broad tree kTree1, the tall
// weeping tree kTree2), drawn with Cairo. Only alpha matters: the presentation
// multiplies them by black. Each picture spans a 4 x 5-unit quad, trunk at the
// bottom, with a strip of grass so neighbouring copies meet as one ground.
//
// The presentation samples them with mipmaps and a repeating wrap, so a quad's
// edge would blend in the picture's opposite edge wherever the picture is not
// drawn at one texel a pixel: a ground reaching the bottom then leaves a dark
// line along the quads' top edge, and an empty bottom lets the layers beneath
// show through under the ground. On the 800 x 600 picture a quad is 400 x 500
// pixels, so the pictures are 400 x 500 texels: every pixel centre falls on a
// texel centre, level 0 alone is read and nothing wraps. The ground runs down
// to the last row; the ground repeats every 4 units (the picture's width), so
// the sides meet matching ground all the same.
#include "generators.h"
#include "rng.h"

#include "common/canvas.h"
#include "facts/data_files.h"

#include <algorithm>
#include <cmath>

namespace canopy::datagen {

namespace {

constexpr float kUnitsWide = 4.0f;
constexpr float kUnitsHigh = 5.0f;
constexpr int kWidth = 400;  // texels: the quad's pixels on the 800 x 600 picture
constexpr int kHeight = 500; // texels
constexpr float kPi = 3.14159265f;

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};
Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
Vec2 operator*(Vec2 a, float s) {
    return {a.x * s, a.y * s};
}

// Direction of an angle measured from straight up, positive to the right.
Vec2 heading(float a) {
    return {std::sin(a), std::cos(a)};
}

// Black shapes on a coverage canvas, given in picture units: the origin at the
// bottom-left corner, y up (the file stores rows top first).
class Silhouette {
  public:
    Silhouette() : canvas_(CAIRO_FORMAT_A8, kWidth * pictureScale(), kHeight * pictureScale()) {
        cairo_t* cr = canvas_.cr();
        // Drawn in the 400 x 500 picture's units at any scale, so the ground and
        // the trees keep their share of it.
        if (pictureScale() != 1)
            cairo_scale(cr, pictureScale(), pictureScale());
        // The ground stands on the bottom edge, and runs on below it.
        cairo_translate(cr, 0.0, kHeight);
        cairo_scale(cr, kWidth / kUnitsWide, -kHeight / kUnitsHigh);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    }

    // A branch piece: the round-ended cone from a (radius ra) to b (radius rb),
    // the hull of the two end circles.
    void taperedSegment(Vec2 a, float ra, Vec2 b, float rb) {
        const Vec2 d = b - a;
        const double length = std::hypot(d.x, d.y);
        // One circle holds the other: a very short piece is a circle.
        if (std::fabs(ra - rb) >= length * 0.99) {
            circle(ra > rb ? a : b, std::max(ra, rb));
            return;
        }
        // The tangents touch both circles at the angle `side` either side of
        // the piece's direction.
        const double along = std::atan2(d.y, d.x);
        const double side = kPi * 0.5 - std::asin((ra - rb) / length);
        cairo_t* cr = canvas_.cr();
        cairo_new_path(cr);
        cairo_arc(cr, a.x, a.y, ra, along + side, along + 2.0 * kPi - side);
        cairo_arc(cr, b.x, b.y, rb, along - side, along + side);
        cairo_close_path(cr);
        cairo_fill(cr);
    }

    void circle(Vec2 c, float r) {
        cairo_t* cr = canvas_.cr();
        cairo_new_path(cr);
        cairo_arc(cr, c.x, c.y, r, 0.0, 2.0 * kPi);
        cairo_fill(cr);
    }

    // A pointed leaf from its base along `angle` (radians, 0 = +x): the lens
    // between two circular arcs meeting at its tips.
    void leaf(Vec2 base, float angle, float leafLength, float leafWidth) {
        const double b = leafLength * 0.5;                  // half the length
        const double w = std::max(leafWidth * 0.5f, 1e-4f); // half the width
        const double r = 0.5 * (w + b * b / w);             // radius of each arc
        const double d = r - w;                             // arc centre off the axis
        const double tip = std::atan2(b, d);
        cairo_t* cr = canvas_.cr();
        cairo_save(cr);
        cairo_translate(cr, base.x + std::cos(angle) * b, base.y + std::sin(angle) * b);
        // Local y along the leaf.
        cairo_rotate(cr, angle - kPi * 0.5);
        cairo_new_path(cr);
        cairo_arc(cr, -d, 0.0, r, -tip, tip);
        cairo_arc(cr, d, 0.0, r, kPi - tip, kPi + tip);
        cairo_close_path(cr);
        cairo_restore(cr);
        cairo_fill(cr);
    }

    const tools::Canvas& canvas() const { return canvas_; }

  private:
    tools::Canvas canvas_;
};

struct Style {
    float childLength; // length of a child relative to its parent
    float childRadius; // radius of a child relative to the parent's tip
    float spread;      // angle between siblings (radians)
    float upturn;      // how strongly a branch bends back towards vertical
    float jitter;      // random bend per piece (radians)
    int leafDepth;     // levels from the tips that carry leaves
    float leafLength;
    float leafWidth;
    int leavesPerTip;
};

class TreeDrawer {
  public:
    TreeDrawer(Silhouette& canvas, Rng& rng, const Style& style)
        : canvas_(canvas), rng_(rng), style_(style) {}

    // One limb drawn as a few bent pieces; then its children.
    void grow(Vec2 p, float angle, float len, float radius, int depth) {
        const int pieces = 4;
        const float tipRadius = std::max(radius * 0.72f, 0.006f);
        for (int i = 0; i < pieces; ++i) {
            angle += static_cast<float>(rng_.range(-style_.jitter, style_.jitter));
            angle -= angle * style_.upturn * 0.25f;
            angle = steerInside(p, angle);
            const Vec2 q = p + heading(angle) * (len / pieces);
            const float r0 = radius + (tipRadius - radius) * i / pieces;
            const float r1 = radius + (tipRadius - radius) * (i + 1) / pieces;
            canvas_.taperedSegment(p, r0, q, r1);
            if (depth < style_.leafDepth && i >= 1)
                leavesAlong(p, q, angle, 2);
            p = q;
        }
        if (depth == 0) {
            leafCluster(p, angle, style_.leavesPerTip);
            return;
        }
        const int children = rng_.chance(0.35) ? 3 : 2;
        for (int c = 0; c < children; ++c) {
            const float side = children == 2 ? (c == 0 ? -0.5f : 0.5f) : (c - 1) * 0.8f;
            const float a = angle + side * style_.spread * static_cast<float>(rng_.range(0.8, 1.3));
            const float l = len * style_.childLength * static_cast<float>(rng_.range(0.85, 1.12));
            grow(p, a, l, tipRadius * style_.childRadius, depth - 1);
        }
    }

    void leafCluster(Vec2 tip, float angle, int count) {
        for (int i = 0; i < count; ++i) {
            const float a = angle + static_cast<float>(rng_.range(-1.9, 1.9));
            const Vec2 at = tip + heading(a) * static_cast<float>(rng_.range(0.0, 0.03));
            leaf(at, a);
        }
    }

    void leavesAlong(Vec2 a, Vec2 b, float angle, int count) {
        for (int i = 0; i < count; ++i) {
            const float t = static_cast<float>(rng_.unit());
            const float side = rng_.chance(0.5) ? 1.0f : -1.0f;
            leaf(a + (b - a) * t, angle + side * static_cast<float>(rng_.range(0.5, 1.3)));
        }
    }

    void leaf(Vec2 base, float angle) {
        const float scale = static_cast<float>(rng_.range(0.75, 1.25));
        // fillLeaf measures its angle from +x; ours is from straight up.
        canvas_.leaf(base, kPi * 0.5f - angle, style_.leafLength * scale, style_.leafWidth * scale);
    }

    // Keeps the crown off the picture's edges, where a copy would show a cut:
    // near a side a branch turns upwards, near the top it turns sideways.
    float steerInside(Vec2 p, float angle) const {
        const float margin = 0.5f;
        const float outwards = p.x < margin                ? margin - p.x
                               : p.x > kUnitsWide - margin ? p.x - (kUnitsWide - margin)
                                                           : 0.0f;
        const bool pointingOut =
            (p.x < margin && angle < 0.0f) || (p.x > kUnitsWide - margin && angle > 0.0f);
        if (outwards > 0.0f && pointingOut)
            angle *= std::max(0.0f, 1.0f - outwards * 3.0f);
        if (p.y > kUnitsHigh - 0.55f) {
            const float toSide = angle >= 0.0f ? 1.0f : -1.0f;
            const float push = std::min(1.0f, (p.y - (kUnitsHigh - 0.55f)) * 2.0f);
            angle += (toSide * 1.5f - angle) * push * 0.5f;
        }
        return std::clamp(angle, -limit_, limit_);
    }

    // The widest a branch may point from vertical (radians).
    void setAngleLimit(float limit) { limit_ = limit; }

  private:
    Silhouette& canvas_;
    Rng& rng_;
    const Style& style_;
    float limit_ = 1.75f;
};

// Ground along the bottom edge: a low mound with grass blades, repeating every
// kUnitsWide: each piece is drawn again a picture's width to either side, so
// the left edge continues the right one.
void drawGround(Silhouette& canvas, Rng& rng) {
    const float k = 2.0f * kPi / kUnitsWide; // one wave across the picture
    const int pieces = 200;                  // close enough to leave no gap at the foot
    for (int i = 0; i < pieces; ++i) {
        const float x = kUnitsWide * static_cast<float>(i) / pieces;
        const float h = 0.05f + 0.025f * std::sin(x * k) + 0.015f * std::sin(x * 3.0f * k + 1.0f);
        for (float shift : {-kUnitsWide, 0.0f, kUnitsWide})
            canvas.taperedSegment({x + shift, -0.1f}, 0.04f, {x + shift, h}, 0.02f);
    }
    for (int i = 0; i < 420; ++i) {
        const float x = static_cast<float>(rng.range(0.0, kUnitsWide));
        const float h = static_cast<float>(rng.range(0.06, 0.24));
        const float lean = static_cast<float>(rng.range(-0.5, 0.5));
        for (float shift : {-kUnitsWide, 0.0f, kUnitsWide}) {
            const Vec2 base{x + shift, 0.04f};
            const Vec2 mid = base + Vec2{std::sin(lean) * h * 0.5f, std::cos(lean) * h * 0.5f};
            const Vec2 tip =
                mid + Vec2{std::sin(lean * 1.8f) * h * 0.5f, std::cos(lean * 1.8f) * h * 0.5f};
            canvas.taperedSegment(base, 0.012f, mid, 0.007f);
            canvas.taperedSegment(mid, 0.007f, tip, 0.002f);
        }
    }
}

// Roots spreading from the foot of the trunk into the ground.
void drawRoots(Silhouette& canvas, Rng& rng, Vec2 foot, float radius) {
    for (int side = -1; side <= 1; side += 2) {
        for (int k = 0; k < 2; ++k) {
            const float reach = static_cast<float>(rng.range(0.25, 0.45)) * (k == 0 ? 1.0f : 0.6f);
            const Vec2 end{foot.x + side * reach, 0.02f};
            canvas.taperedSegment({foot.x, 0.25f}, radius * 0.8f, end, radius * 0.12f);
        }
    }
}

// The broad tree: a short trunk that parts into three spreading limbs.
void broadTree(Silhouette& canvas) {
    Rng rng(0x7231u);
    const Style style{0.74f, 0.74f, 0.85f, 0.22f, 0.13f, 2, 0.075f, 0.04f, 9};
    TreeDrawer tree(canvas, rng, style);
    drawGround(canvas, rng);
    const Vec2 foot{2.0f, 0.0f};
    drawRoots(canvas, rng, foot, 0.17f);
    // The trunk leans a little and thins as it rises.
    Vec2 p = foot;
    float angle = -0.04f;
    const float trunkLength = 1.45f;
    for (int i = 0; i < 6; ++i) {
        angle += static_cast<float>(rng.range(-0.06, 0.06));
        const Vec2 q = p + heading(angle) * (trunkLength / 6.0f);
        canvas.taperedSegment(p, 0.17f - 0.011f * i, q, 0.17f - 0.011f * (i + 1));
        p = q;
    }
    const float limbs[3][2] = {{-0.85f, 1.05f}, {0.02f, 0.9f}, {0.8f, 1.05f}};
    for (const auto& limb : limbs) {
        const float a = angle + limb[0] + static_cast<float>(rng.range(-0.08, 0.08));
        tree.grow(p, a, limb[1], 0.085f, 5);
    }
}

// The weeping tree: a short trunk parting into limbs that rise, arch outwards
// and droop, trailing curtains of narrow leaves.
class WeepingTree {
  public:
    WeepingTree(Silhouette& canvas, Rng& rng, TreeDrawer& drawer)
        : canvas_(canvas), rng_(rng), drawer_(drawer) {}

    // A hanging twig swaying a little, narrow leaves on alternate sides.
    void strand(Vec2 from, float length) {
        length = std::min(length, from.y - 0.45f);
        if (length < 0.12f)
            return;
        Vec2 p = from;
        float a = kPi + static_cast<float>(rng_.range(-0.2, 0.2));
        const int pieces = std::max(3, static_cast<int>(length / 0.055f));
        for (int i = 0; i < pieces; ++i) {
            a += static_cast<float>(rng_.range(-0.07, 0.07));
            a += (kPi - a) * 0.15f;
            const Vec2 q = p + heading(a) * (length / pieces);
            canvas_.taperedSegment(p, 0.0065f, q, 0.005f);
            const float side = (i % 2) ? 1.0f : -1.0f;
            const float s = 1.0f - 0.45f * i / pieces;
            canvas_.leaf(q, kPi * 0.5f - (a + side * 0.5f), 0.08f * s, 0.022f * s);
            p = q;
        }
    }

    // A limb that bends steadily outwards: up, over and down.
    void arch(Vec2 p, float angle, float length, float radius, int depth) {
        const float side = angle >= 0.0f ? 1.0f : -1.0f;
        const int pieces = 9;
        for (int i = 0; i < pieces; ++i) {
            // Straight at first, bending more and more: up, over, then down.
            angle += side * (0.015f + 0.034f * i) * static_cast<float>(rng_.range(0.8, 1.25));
            angle = drawer_.steerInside(p, angle);
            const Vec2 q = p + heading(angle) * (length / pieces);
            const float r0 = radius * (1.0f - 0.075f * i), r1 = radius * (1.0f - 0.075f * (i + 1));
            canvas_.taperedSegment(p, r0, q, r1);
            if (i >= 2 && rng_.chance(0.75))
                strand(q, static_cast<float>(rng_.range(0.25, 1.5)));
            if (i >= 2)
                drawer_.leavesAlong(p, q, angle, 2);
            if (depth > 0 && i >= 2 && i <= 6 && rng_.chance(0.4)) {
                const float a = angle + side * static_cast<float>(rng_.range(-0.7, 0.3));
                arch(q, a, length * static_cast<float>(rng_.range(0.45, 0.65)), r1 * 0.75f,
                     depth - 1);
            }
            p = q;
        }
        strand(p, static_cast<float>(rng_.range(0.5, 1.3)));
    }

  private:
    Silhouette& canvas_;
    Rng& rng_;
    TreeDrawer& drawer_;
};

void weepingTree(Silhouette& canvas) {
    Rng rng(0x7232u);
    const Style crownStyle{0.7f, 0.72f, 0.8f, 0.35f, 0.12f, 2, 0.08f, 0.024f, 7};
    TreeDrawer drawer(canvas, rng, crownStyle);
    drawer.setAngleLimit(2.7f); // drooping limbs may point below horizontal
    WeepingTree tree(canvas, rng, drawer);
    drawGround(canvas, rng);
    const Vec2 foot{2.0f, 0.0f};
    drawRoots(canvas, rng, foot, 0.14f);

    Vec2 p = foot;
    float angle = 0.0f;
    const int trunkPieces = 7;
    const float trunkLength = 1.7f;
    for (int i = 0; i < trunkPieces; ++i) {
        angle = 0.1f * std::sin(i * 0.8f + 0.4f);
        const Vec2 q = p + heading(angle) * (trunkLength / trunkPieces);
        canvas.taperedSegment(p, 0.14f - 0.008f * i, q, 0.14f - 0.008f * (i + 1));
        p = q;
    }
    const float limbs[5][3] = {{-0.42f, 2.3f, 0.065f},
                               {-0.14f, 2.6f, 0.06f},
                               {0.1f, 2.5f, 0.06f},
                               {0.38f, 2.3f, 0.065f},
                               {0.02f, 1.5f, 0.045f}};
    for (const auto& limb : limbs)
        tree.arch(p, limb[0] + static_cast<float>(rng.range(-0.06, 0.06)), limb[1], limb[2], 1);
}

bool writeTree(Output& out, const char* name, void (*draw)(Silhouette&)) {
    Silhouette silhouette;
    draw(silhouette);
    const tools::Canvas& canvas = silhouette.canvas();
    if (!canvas.error().empty()) {
        out.failOn(name, "cannot draw: " + canvas.error());
        return false;
    }
    return out.writeRgbaPng(name, canvas.width(), canvas.height(),
                            canvas.rgbaFromCoverage({0, 0, 0}));
}

} // namespace

bool writeTreePictures(Output& out) {
    return writeTree(out, canopy::files::kTree1, broadTree) &&
           writeTree(out, canopy::files::kTree2, weepingTree);
}

} // namespace canopy::datagen
