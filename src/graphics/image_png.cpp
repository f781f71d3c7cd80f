// loadPNG: a PNG file into a packed 8-bit buffer, rows top first, through libpng.
// Needs no GL context. Every libpng error lands on one recovery point and every
// failure gives one line naming the file, a null result and no leak.
#include "graphics/texture.h"

#include "platform/file_check.h"
#include "platform/report.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// What the error path must give back. block and rows change after setjmp, so
// they are volatile: their values must survive the longjmp.
struct PngRead {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    unsigned char* volatile block = nullptr;
    png_bytep* volatile rows = nullptr;
    png_uint_32 width = 0; // texels, once the header is read
    png_uint_32 height = 0;
};

void release(PngRead& r) {
    png_structp png = r.png;
    png_infop info = r.info;
    if (png)
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    r.png = nullptr;
    r.info = nullptr;
    delete[] r.rows;
    r.rows = nullptr;
    delete[] r.block;
    r.block = nullptr;
    if (r.file)
        std::fclose(r.file);
    r.file = nullptr;
}

// Every line of this reader after the open: error load png file "NAME": PROBLEM.
void pngProblem(const char* fileName, const std::string& problem) {
    canopy::reportText("error load png file \"" + std::string(fileName) + "\": " + problem);
}

// libpng's default handler would print "libpng error: ..." without the file; ours
// names it, then jumps to loadPNG's recovery point.
[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    pngProblem(static_cast<const char*>(png_get_error_ptr(png)),
               message && *message ? message : "unknown libpng error");
    png_longjmp(png, 1);
}

// A warning leaves the picture decoded (png_read_image's note on interlaced files,
// an ancillary chunk libpng skipped): nothing the viewer needs to hear about.
void pngWarning(png_structp, png_const_charp) {}

// Everything after the recovery point is set; any libpng error jumps out of here.
// Returns null (with its own message) only for an image we refuse to allocate.
unsigned char* decode(PngRead& r, const char* fileName, int* width, int* height, int* components) {
    png_init_io(r.png, r.file);
    png_set_sig_bytes(r.png, 8);
    png_read_info(r.png, r.info);

    png_uint_32 w = 0, h = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(r.png, r.info, &w, &h, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    r.width = w;
    r.height = h;
    if (!canopy::imageSizeAllowed(w, h)) {
        pngProblem(fileName,
                   "image too large (" + std::to_string(w) + " x " + std::to_string(h) + ")");
        return nullptr;
    }

    if (bitDepth == 16)
        png_set_strip_16(r.png);
    if (bitDepth < 8)
        png_set_expand(r.png);
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS))
        png_set_expand(r.png);
    double fileGamma = 0;
    if (png_get_gAMA(r.png, r.info, &fileGamma))
        png_set_gamma(r.png, 2.2, fileGamma);

    png_read_update_info(r.png, r.info);
    png_get_IHDR(r.png, r.info, &w, &h, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    const size_t rowBytes = png_get_rowbytes(r.png, r.info);
    const unsigned char channels = png_get_channels(r.png, r.info);
    const size_t packedRow = static_cast<size_t>(w) * channels;
    if (rowBytes < packedRow) // a transform libpng could not honour; never copy past a row
        png_error(r.png, "row bytes smaller than the image row");

    r.block = new unsigned char[rowBytes * h];
    r.rows = new png_bytep[h];
    for (png_uint_32 i = 0; i < h; ++i)
        r.rows[i] = r.block + i * rowBytes;
    png_read_image(r.png, r.rows);
    png_read_end(r.png, nullptr);

    // Past the last libpng call and the last allocation: only now do the caller's
    // sizes change.
    unsigned char* result = new unsigned char[packedRow * h];
    for (png_uint_32 i = 0; i < h; ++i)
        std::memcpy(result + i * packedRow, r.rows[i], packedRow);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    *components = channels;
    return result;
}

} // namespace

unsigned char* loadPNG(const char* fileName, int* width, int* height, int* components) {
    canopy::ReadFile file = canopy::openReadFileOrRefuse(fileName);
    if (file.nonFileKind())
        return nullptr;
    PngRead r;
    r.file = file.releaseStdio();
    if (!r.file) {
        std::fprintf(stderr, "error open PNG file \"%s\"\n", fileName);
        return nullptr;
    }
    png_byte signature[8] = {};
    if (std::fread(signature, 1, 8, r.file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        std::fprintf(stderr, "error load png file \"%s\": wrong signature\n", fileName);
        release(r);
        return nullptr;
    }
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>(fileName), pngError,
                                   pngWarning);
    if (r.png)
        r.info = png_create_info_struct(r.png);
    if (!r.png || !r.info) {
        release(r);
        return nullptr;
    }
    // pngError has printed its line when we land here.
    if (setjmp(png_jmpbuf(r.png))) {
        release(r);
        return nullptr;
    }
    unsigned char* result = nullptr;
    try {
        result = decode(r, fileName, width, height, components);
    } catch (const std::bad_alloc&) {
        // A picture within the accepted size can still be more than this machine
        // has free: a failed load like any other, not the end of the program.
        pngProblem(fileName, "not enough memory for " + std::to_string(r.width) + " x " +
                                 std::to_string(r.height) + " texels");
    }
    release(r);
    return result;
}
