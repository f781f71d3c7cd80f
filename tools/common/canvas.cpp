// Cairo image surfaces and the conversion of their pixels to plain rows.
#include "common/canvas.h"

#include <cstring>

namespace canopy::tools {

// Owns a Cairo image surface with its drawing context, and converts the finished pixels to tightly
// packed bytes, top row first. Each conversion accepts one surface format and checks it, together
// with Cairo's error state, before touching the pixels. A mismatch or an earlier drawing error
// gives an empty vector.
Canvas::Canvas(cairo_format_t format, int width, int height)
    : surface_(cairo_image_surface_create(format, width, height)), cr_(cairo_create(surface_)),
      width_(width), height_(height) {}

Canvas::~Canvas() {
    // The context holds its own reference to the surface, so both must be dropped before the
    // pixels are freed.
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

std::string Canvas::error() const {
    // Cairo reports failed creation through an object in an error state, and errors stick, so one
    // check after drawing covers the earlier calls too.
    cairo_status_t status = cairo_surface_status(surface_);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_status(cr_);
    return status == CAIRO_STATUS_SUCCESS ? "" : cairo_status_to_string(status);
}

const std::uint8_t* Canvas::row(int y) const {
    // Steps by Cairo's stride, not the width, because rows may carry padding: an A8 row 5 pixels
    // wide takes 8 bytes.
    return cairo_image_surface_get_data(surface_) +
           static_cast<size_t>(y) * cairo_image_surface_get_stride(surface_);
}

// Has to succeed before row is used: it rules out a failed surface and a pixel layout the caller
// would misread.
bool Canvas::readable(cairo_format_t format) const {
    if (!error().empty() || cairo_image_surface_get_format(surface_) != format)
        return false;
    cairo_surface_flush(surface_); // Cairo's drawing reaches the pixels
    return true;
}

std::vector<std::uint8_t> Canvas::rgbaFromCoverage(Rgb8 colour) const {
    if (!readable(CAIRO_FORMAT_A8))
        return {};
    std::vector<std::uint8_t> out(static_cast<size_t>(width_) * height_ * 4);
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* in = row(y);
        std::uint8_t* o = &out[static_cast<size_t>(y) * width_ * 4];
        for (int x = 0; x < width_; ++x, o += 4) {
            o[0] = colour.r;
            o[1] = colour.g;
            o[2] = colour.b;
            // The A8 byte becomes alpha unchanged; the colour is written even where alpha is 0.
            o[3] = in[x];
        }
    }
    return out;
}

std::vector<std::uint8_t> Canvas::rgbaFromColour(Rgb8 clear) const {
    if (!readable(CAIRO_FORMAT_ARGB32))
        return {};
    std::vector<std::uint8_t> out(static_cast<size_t>(width_) * height_ * 4);
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* in = row(y);
        std::uint8_t* o = &out[static_cast<size_t>(y) * width_ * 4];
        for (int x = 0; x < width_; ++x, o += 4) {
            // Native-endian 0xAARRGGBB words, colour premultiplied by alpha.
            std::uint32_t p;
            std::memcpy(&p, in + x * 4, 4);
            const unsigned a = p >> 24;
            // Fully transparent pixels hold no colour to recover, and the division below needs a
            // nonzero alpha.
            if (a == 0) {
                o[0] = clear.r;
                o[1] = clear.g;
                o[2] = clear.b;
                o[3] = 0;
                continue;
            }
            const unsigned channel[3] = {(p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff};
            // Undoes the premultiplication, rounding to nearest: channel 64 at alpha 128 gives
            // (16320 + 64) / 128 = 128.
            for (int c = 0; c < 3; ++c)
                o[c] = static_cast<std::uint8_t>((channel[c] * 255 + a / 2) / a);
            o[3] = static_cast<std::uint8_t>(a);
        }
    }
    return out;
}

std::vector<std::uint8_t> Canvas::rgb() const {
    if (!readable(CAIRO_FORMAT_RGB24))
        return {};
    std::vector<std::uint8_t> out(static_cast<size_t>(width_) * height_ * 3);
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* in = row(y);
        std::uint8_t* o = &out[static_cast<size_t>(y) * width_ * 3];
        for (int x = 0; x < width_; ++x, o += 3) {
            std::uint32_t p;
            // RGB24 also uses 4 bytes per pixel, the top 8 bits unused, so the input steps by 4
            // and the output by 3.
            std::memcpy(&p, in + x * 4, 4);
            o[0] = (p >> 16) & 0xff;
            o[1] = (p >> 8) & 0xff;
            o[2] = p & 0xff;
        }
    }
    return out;
}

// Affects only text set on this context afterwards. Grey antialiasing gives one coverage value per
// pixel instead of separate ones for red, green and blue.
void setTextOptions(cairo_t* cr) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr, options);
    // The context keeps its own copy of the options.
    cairo_font_options_destroy(options);
}

} // namespace canopy::tools
