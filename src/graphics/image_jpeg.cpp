// loadJPEG: a JPEG file into a packed RGBA buffer (alpha 255), rows top first,
// through libjpeg's version 6 API. Needs no GL context. libjpeg's errors jump back
// to one recovery point that releases everything; whatever libjpeg has to say about
// a file comes out as one line naming it.
#include "graphics/texture.h"

#include "platform/file_check.h"
#include "platform/report.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <jpeglib.h>

namespace {

// libjpeg's standard error manager plus where its fatal errors return to.
// The reader's own lines: error load JPEG file "NAME": PROBLEM.
void jpegProblem(const char* fileName, const std::string& problem) {
    canopy::reportText("error load JPEG file \"" + std::string(fileName) + "\": " + problem);
}

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf recovery;
    const char* fileName;
    char warning[JMSG_LENGTH_MAX]; // the first warning, said only if no error follows
};

// libjpeg's own text, in our line naming the file, in place of its bare line.
void jpegOutputMessage(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX] = {};
    (*info->err->format_message)(info, text);
    jpegProblem(reinterpret_cast<JpegError*>(info->err)->fileName, text);
}

// Warnings (a file cut short, a scan out of sequence) leave a decoded picture; the
// first is kept for the end, so a file never gets two lines. Trace messages stay off.
void jpegEmitMessage(j_common_ptr info, int level) {
    if (level >= 0)
        return;
    auto* error = reinterpret_cast<JpegError*>(info->err);
    if (info->err->num_warnings++ == 0)
        (*info->err->format_message)(info, error->warning);
}

[[noreturn]] void jpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->output_message)(info);
    std::longjmp(error->recovery, 1);
}

// A hostile progressive file can repeat its scans without end (libjpeg only warns),
// and every scan walks the whole image: a few megabytes would take hours to decode.
// Real files have at most a few dozen scans.
constexpr int kMaxScans = 100;

struct ScanLimit {
    jpeg_progress_mgr manager;
    const char* fileName;
};

void checkScanCount(j_common_ptr info) {
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(info);
    if (cinfo->input_scan_number <= kMaxScans)
        return;
    auto* limit = reinterpret_cast<ScanLimit*>(info->progress);
    jpegProblem(limit->fileName, "more than " + std::to_string(kMaxScans) + " scans");
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->recovery, 1);
}

// What the error path must give back; changed after setjmp, hence volatile.
struct JpegRead {
    std::FILE* file = nullptr;
    unsigned char* volatile block = nullptr;
};

// Everything after the recovery point; any libjpeg error jumps out of here.
unsigned char* decode(jpeg_decompress_struct& cinfo, JpegRead& r, ScanLimit& limit,
                      const char* fileName, int* width, int* height, int* components) {
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &limit.manager;
    jpeg_stdio_src(&cinfo, r.file);
    jpeg_read_header(&cinfo, TRUE);
    if (!canopy::imageSizeAllowed(cinfo.image_width, cinfo.image_height)) {
        jpegProblem(fileName, "image too large (" + std::to_string(cinfo.image_width) + " x " +
                                  std::to_string(cinfo.image_height) + ")");
        return nullptr;
    }
    jpeg_start_decompress(&cinfo);

    const size_t outComponents = static_cast<size_t>(cinfo.output_components);
    const size_t lineBytes = static_cast<size_t>(cinfo.output_width) * outComponents;
    const size_t imageRow = static_cast<size_t>(cinfo.image_width) * outComponents;
    // Default parameters scale nothing, so output and image sizes agree; the copy
    // below is bounded by both all the same.
    const size_t copyBytes = lineBytes < imageRow ? lineBytes : imageRow;
    JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                 JPOOL_IMAGE, lineBytes, 1);
    r.block = new unsigned char[imageRow * cinfo.image_height];
    while (cinfo.output_scanline < cinfo.output_height) {
        const size_t row = cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, line, 1) != 1)
            break; // a suspending source only; stdio never suspends
        if (row < cinfo.image_height)
            std::memcpy(r.block + row * imageRow, line[0], copyBytes);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);

    // Allocated before the sizes are written: running out of memory leaves them untouched.
    const size_t texels = static_cast<size_t>(cinfo.image_width) * cinfo.image_height;
    const bool usable = outComponents == 1 || outComponents == 3;
    unsigned char* result = usable ? new unsigned char[texels * 4] : nullptr;
    *width = static_cast<int>(cinfo.image_width);
    *height = static_cast<int>(cinfo.image_height);
    *components = 4;
    if (!result)
        return nullptr; // a CMYK file, say: the sizes stand, the picture does not
    const unsigned char* in = r.block;
    for (size_t i = 0; i < texels; ++i, in += outComponents) {
        result[i * 4 + 0] = in[0];
        result[i * 4 + 1] = outComponents == 3 ? in[1] : in[0];
        result[i * 4 + 2] = outComponents == 3 ? in[2] : in[0];
        result[i * 4 + 3] = 255;
    }
    return result;
}

} // namespace

unsigned char* loadJPEG(const char* fileName, int* width, int* height, int* components) {
    canopy::ReadFile file = canopy::openReadFileOrRefuse(fileName);
    if (file.nonFileKind())
        return nullptr;
    JpegRead r;
    r.file = file.releaseStdio();
    if (!r.file) {
        std::fprintf(stderr, "error open JPEG file \"%s\"\n", fileName);
        return nullptr;
    }
    jpeg_decompress_struct cinfo{}; // zeroed: destroying before creation is then harmless
    JpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.output_message = jpegOutputMessage;
    error.manager.emit_message = jpegEmitMessage;
    error.fileName = fileName;
    error.warning[0] = '\0';
    ScanLimit limit{{}, fileName};
    limit.manager.progress_monitor = checkScanCount;
    if (setjmp(error.recovery)) {
        // libjpeg's message is out; destroying twice is harmless, it checks its pool.
        jpeg_destroy_decompress(&cinfo);
        delete[] r.block;
        std::fclose(r.file);
        return nullptr;
    }
    unsigned char* result = nullptr;
    try {
        result = decode(cinfo, r, limit, fileName, width, height, components);
    } catch (const std::bad_alloc&) {
        // Within the accepted size, yet more than this machine has free.
        jpegProblem(fileName, "not enough memory for " + std::to_string(cinfo.image_width) + " x " +
                                  std::to_string(cinfo.image_height) + " texels");
    }
    jpeg_destroy_decompress(&cinfo); // after an early return; a no-op once destroyed
    delete[] r.block;
    std::fclose(r.file);
    if (result && error.warning[0])
        canopy::reportFile(fileName, "%s", error.warning);
    return result;
}
