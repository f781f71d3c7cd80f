// Font lookup through fontconfig, faces through FreeType, drawn by Cairo.
#include "common/fonts.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <strings.h>
#include <utility>

namespace canopy::tools {

namespace {

// One FreeType library for the process; opening and closing faces on it must
// not overlap, so both go through this lock.
std::mutex& freetypeLock() {
    static std::mutex lock;
    return lock;
}

// The static is set up once, even with several threads. A failed start is remembered as null and
// not tried again, so callers check for null.
FT_Library freetype() {
    // Kept for the life of the process: Cairo's font cache may hold faces
    // until exit.
    static FT_Library library = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return library;
}

// Cairo tells user data apart by the key's address, so its contents don't matter.
const cairo_user_data_key_t kFaceKey{};

// Cairo calls this when the last reference to a font face goes; open() also calls it directly on
// failure. It takes the lock itself, so no caller may already hold it.
void closeFace(void* face) {
    std::lock_guard<std::mutex> hold(freetypeLock());
    FT_Done_Face(static_cast<FT_Face>(face));
}

// Returns a copy, because the pattern owns the string and open() destroys the pattern before using
// the result. A missing field gives "".
std::string patternString(FcPattern* pattern, const char* field) {
    FcChar8* value = nullptr;
    return FcPatternGetString(pattern, field, 0, &value) == FcResultMatch
               ? reinterpret_cast<const char*>(value)
               : "";
}

} // namespace

FontFace::~FontFace() {
    if (face_)
        cairo_font_face_destroy(face_);
}

FontFace::FontFace(FontFace&& other) noexcept
    : face_(std::exchange(other.face_, nullptr)), file_(std::move(other.file_)) {}

// The old face moves into `other`, whose destructor releases it.
FontFace& FontFace::operator=(FontFace&& other) noexcept {
    std::swap(face_, other.face_);
    std::swap(file_, other.file_);
    return *this;
}

bool FontFace::open(const std::string& family, bool bold, std::string& error) {
    const std::string wanted = family + (bold ? " Bold" : "");
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must come before FcFontMatch, which expects a completed pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) {
        error = "no font \"" + wanted + "\" (fontconfig knows no fonts at all)";
        return false;
    }
    const std::string found = patternString(match, FC_FAMILY);
    file_ = patternString(match, FC_FILE);
    int weight = 0, index = 0;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternDestroy(match);
    // FcFontMatch returns the nearest font, not necessarily the wanted one, so the answer is
    // compared with the request. Weight is checked both ways: a regular face fails a bold request,
    // and a bold face fails a regular one.
    if (strcasecmp(found.c_str(), family.c_str()) != 0 || file_.empty() ||
        (weight >= FC_WEIGHT_BOLD) != bold) {
        error =
            "no font \"" + wanted + "\" installed (fontconfig offers \"" + found + "\" instead)";
        return false;
    }

    FT_Face ft = nullptr;
    {
        // The lock ends with this block; closeFace below takes the same non-recursive mutex and
        // would deadlock inside it.
        std::lock_guard<std::mutex> hold(freetypeLock());
        if (!freetype() || FT_New_Face(freetype(), file_.c_str(), index, &ft) != 0) {
            error = "cannot open the font file \"" + file_ + "\"";
            return false;
        }
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft, 0);
    // Once attached, the FreeType face lives as long as Cairo holds the font face. If attaching
    // fails, no callback will run, so the FreeType face is closed by hand, after the Cairo face
    // that uses it.
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(face, &kFaceKey, ft, closeFace) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        closeFace(ft);
        error = "Cairo cannot use the font file \"" + file_ + "\"";
        return false;
    }
    // The earlier face is dropped only once its replacement is ready.
    if (face_)
        cairo_font_face_destroy(face_);
    face_ = face;
    return true;
}

std::vector<cairo_glyph_t> setLine(cairo_t* cr, double x, double y, const std::string& utf8,
                                   double* end) {
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    std::vector<cairo_glyph_t> line;
    // Cairo places the glyphs by their advances alone; the kerning is added below. On failure the
    // line stays empty.
    if (cairo_scaled_font_text_to_glyphs(font, x, y, utf8.data(), static_cast<int>(utf8.size()),
                                         &glyphs, &count, nullptr, nullptr,
                                         nullptr) == CAIRO_STATUS_SUCCESS)
        line.assign(glyphs, glyphs + count);
    cairo_glyph_free(glyphs);

    double shift = 0.0;
    if (cairo_font_face_get_type(cairo_scaled_font_get_font_face(font)) == CAIRO_FONT_TYPE_FT) {
        FT_Face face = cairo_ft_scaled_font_lock_face(font);
        for (size_t i = 1; face && FT_HAS_KERNING(face) && i < line.size(); ++i) {
            FT_Vector k{};
            FT_Get_Kerning(face, static_cast<FT_UInt>(line[i - 1].index),
                           static_cast<FT_UInt>(line[i].index), FT_KERNING_DEFAULT, &k);
            // Kerning comes in 1/64 pixels and is rounded to whole ones: -64 gives -32 >> 6 = -1.
            // The shift accumulates, since each glyph also moves by the kerning of the pairs
            // before it.
            shift += static_cast<double>((k.x + 32) >> 6);
            line[i].x += shift;
        }
        if (face)
            cairo_ft_scaled_font_unlock_face(font);
    }
    // Measured before the missing glyphs are removed, so one at the end still counts its advance.
    if (end) {
        *end = x;
        if (!line.empty()) {
            cairo_text_extents_t last;
            cairo_scaled_font_glyph_extents(font, &line.back(), 1, &last);
            *end = line.back().x + last.x_advance;
        }
    }
    // Removed last, so the other glyphs keep their places and a gap stays where a character is
    // missing.
    std::erase_if(line, [](const cairo_glyph_t& g) { return g.index == 0; });
    return line;
}

} // namespace canopy::tools
