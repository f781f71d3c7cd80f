// The text face: fontconfig's lookup, FreeType's glyphs packed into one alpha
// texture in rows, uploaded with the caller's GL state given back.
#include "graphics/text_face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace canopy {

namespace {

// The text fontconfig hands out belongs to the pattern, so it is copied into a string here and
// outlives FcPatternDestroy. A missing field comes back empty.
std::string patternString(FcPattern* pattern, const char* field) {
    FcChar8* value = nullptr;
    return FcPatternGetString(pattern, field, 0, &value) == FcResultMatch
               ? reinterpret_cast<const char*>(value)
               : "";
}

bool drawn(int code) {
    return (code >= 32 && code < 127) || code >= 160;
}

constexpr int kTextureWidth = 512; // pixels; rows of glyphs as high as they need
constexpr int kGap = 1;            // empty texels around each glyph: no neighbour bleeds in

} // namespace

std::string findFaceFile(const char* family, std::string& error) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must run before FcFontMatch: the first applies the user's configuration
    // rules, the second fills in whatever the pattern still leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) {
        error = std::string("no font \"") + family + "\" (fontconfig knows no fonts at all)";
        return "";
    }
    const std::string found = patternString(match, FC_FAMILY);
    std::string file = patternString(match, FC_FILE);
    FcPatternDestroy(match);
    // FcFontMatch returns the nearest font rather than failing, so a match proves nothing until
    // its family is compared with the one asked for, ignoring case.
    if (strcasecmp(found.c_str(), family) != 0 || file.empty()) {
        error = std::string("no font \"") + family + "\" installed (fontconfig offers \"" + found +
                "\" instead)";
        return "";
    }
    return file;
}

std::unique_ptr<TextFace> TextFace::open(const std::string& file, int pixels, std::string& error) {
    pixels = std::clamp(pixels, 4, 256);
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "FreeType does not start";
        return nullptr;
    }
    FT_Face ft = nullptr;
    // ft stays null if the file does not open and is set if only the sizing fails, hence the test
    // before FT_Done_Face. The face goes before the library that owns it.
    if (FT_New_Face(library, file.c_str(), 0, &ft) != 0 || FT_Set_Pixel_Sizes(ft, 0, pixels) != 0) {
        if (ft)
            FT_Done_Face(ft);
        FT_Done_FreeType(library);
        error = file + ": FreeType cannot read it as a scalable font";
        return nullptr;
    }
    std::unique_ptr<TextFace> face(new TextFace);
    face->pixels_ = pixels;
    // FreeType's metrics are in 1/64 pixel, with the descender negative below the baseline. An
    // ascender of 950 gives 14.8, so 15; a descender of -242 gives 4, and the line height is 19.
    face->ascent_ = static_cast<int>(std::ceil(ft->size->metrics.ascender / 64.0));
    face->lineHeight_ =
        face->ascent_ + static_cast<int>(std::ceil(-ft->size->metrics.descender / 64.0));

    // Each glyph rendered once, hinted lightly (vertically only, so shapes keep
    // their proportions), its advance rounded to a whole pixel so every glyph
    // starts on one; then packed in rows of the texture.
    struct Picture {
        std::string alpha;
        int width = 0, height = 0;
    };
    // Pictures wait here because the texture's height, and so the buffer to copy them into, is
    // known only after the last glyph is placed.
    Picture pictures[256];
    int x = kGap, y = kGap, rowHeight = 0;
    for (int code = 0; code < 256; ++code) {
        if (!drawn(code))
            continue;
        const FT_UInt index = FT_Get_Char_Index(ft, static_cast<FT_ULong>(code));
        // Index 0 means the font lacks the character. Its Glyph stays all zero, so it adds nothing
        // to width().
        if (index == 0 || FT_Load_Glyph(ft, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
            continue;
        const FT_GlyphSlot slot = ft->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        Glyph& g = face->glyphs_[code];
        g.advance = static_cast<int>(std::lround(slot->advance.x / 64.0));
        g.left = slot->bitmap_left;
        // bitmap_top counts up from the baseline, top counts down from the line box: with an
        // ascent of 15 and a bitmap_top of 11, top is 4.
        g.top = face->ascent_ - slot->bitmap_top;
        g.width = static_cast<int>(bitmap.width);
        g.height = static_cast<int>(bitmap.rows);
        // A space ends here with its advance kept; its Picture width stays 0, which makes the
        // second pass skip it.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || g.width == 0 || g.height == 0) {
            g.width = g.height = 0;
            continue;
        }
        Picture& p = pictures[code];
        p.width = g.width;
        p.height = g.height;
        p.alpha.resize(static_cast<size_t>(g.width) * g.height);
        // Copied row by row because FreeType's pitch may exceed the width, while Picture rows have
        // no padding.
        for (int row = 0; row < g.height; ++row)
            std::copy_n(bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch, g.width,
                        &p.alpha[static_cast<size_t>(row) * g.width]);
        // At x = 500 a glyph 11 wide just fits (500 + 11 + 1 = 512); one 12 wide starts a new row
        // below the tallest glyph of this one.
        if (x + g.width + kGap > kTextureWidth) {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        g.u0 = static_cast<float>(x); // texels for now; divided once the height is known
        g.v0 = static_cast<float>(y);
        x += g.width + kGap;
        rowHeight = std::max(rowHeight, g.height);
    }
    FT_Done_Face(ft);
    FT_Done_FreeType(library);

    // The smallest power of two that holds the last row and its gap: y = 61 with a row height of
    // 14 needs 76, so 128.
    int height = 1;
    while (height < y + rowHeight + kGap)
        height *= 2;
    face->textureWidth_ = kTextureWidth;
    face->textureHeight_ = height;
    face->alpha_.assign(static_cast<size_t>(kTextureWidth) * height, '\0');
    for (int code = 0; code < 256; ++code) {
        Glyph& g = face->glyphs_[code];
        const Picture& p = pictures[code];
        if (p.width == 0)
            continue;
        const int gx = static_cast<int>(g.u0), gy = static_cast<int>(g.v0);
        for (int row = 0; row < p.height; ++row)
            std::copy_n(&p.alpha[static_cast<size_t>(row) * p.width], p.width,
                        &face->alpha_[static_cast<size_t>(gy + row) * kTextureWidth + gx]);
        g.u0 = static_cast<float>(gx) / kTextureWidth;
        g.v0 = static_cast<float>(gy) / static_cast<float>(height);
        g.u1 = static_cast<float>(gx + p.width) / kTextureWidth;
        g.v1 = static_cast<float>(gy + p.height) / static_cast<float>(height);
    }

    // The new texture's parameters belong to its own object, so they survive the pop, which brings
    // back the caller's binding.
    glPushAttrib(GL_TEXTURE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A row length or skip left set by the caller would make the upload read from the wrong places
    // in alpha_.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glGenTextures(1, &face->texture_);
    glBindTexture(GL_TEXTURE_2D, face->texture_);
    // Only level 0 is uploaded, and GL's default minification filter expects mipmaps; without this
    // line the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, kTextureWidth, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 face->alpha_.data());
    glPopClientAttrib();
    glPopAttrib();
    return face;
}

TextFace::~TextFace() {
    if (texture_)
        glDeleteTextures(1, &texture_);
}

// The cast matters where char is signed: 0xE9 would otherwise index glyphs_ at -23.
int TextFace::width(const std::string& latin1) const {
    int w = 0;
    for (char c : latin1)
        w += glyphs_[static_cast<unsigned char>(c)].advance;
    return w;
}

} // namespace canopy
