// canopy-inspect image FILE [--raw OUT]: loads a picture as the textures do and prints
// WIDTH HEIGHT COMPONENTS CRC32 of the packed buffer; --raw OUT writes the buffer too
// (whole or not at all).
#include "registry.h"

#include "graphics/texture.h"
#include "platform/atomic_file.h"
#include "platform/report.h"

#include <zlib.h>

#include <cstdio>
#include <memory>

namespace {

const char* const kImageUsage = "FILE [--raw OUT]";

int imageUsage() {
    return inspectUsage("image", kImageUsage);
}

struct {
    std::string file;
    std::vector<std::string> raw; // each --raw given
} imageArgs;

void defineImage(InspectArguments& arguments) {
    arguments.required("FILE", imageArgs.file, "A PNG or JPEG picture");
    arguments.option("--raw", "OUT", imageArgs.raw, "Also write the pixel buffer to OUT");
}

int runImage() {
    const std::string& file = imageArgs.file;
    if (file.empty() || imageArgs.raw.size() > 1 ||
        (imageArgs.raw.size() == 1 && imageArgs.raw[0].empty()))
        return imageUsage();
    const std::string raw = imageArgs.raw.empty() ? "" : imageArgs.raw[0];

    int width = 0, height = 0, components = 0;
    // The loader prints its own message (the no-dot one without a line end).
    std::unique_ptr<unsigned char[]> pixels(
        Texture::load(file.c_str(), &width, &height, &components));
    if (!pixels)
        return 1;
    const std::size_t size = static_cast<std::size_t>(width) * height * components;
    // zlib's crc32 takes a 32-bit length: feed it in pieces.
    uLong crc = crc32(0, nullptr, 0);
    for (std::size_t done = 0; done < size;) {
        const std::size_t piece = size - done < (1u << 30) ? size - done : (1u << 30);
        crc = crc32(crc, pixels.get() + done, static_cast<uInt>(piece));
        done += piece;
    }
    std::printf("%d %d %d %08lx\n", width, height, components, crc & 0xffffffffUL);

    std::string error;
    if (!raw.empty() &&
        !canopy::writeFileAtomically(
            raw, std::string_view(reinterpret_cast<const char*>(pixels.get()), size),
            canopy::ExistingFile::Replace, error)) {
        canopy::reportFile(raw, "%s", error.c_str());
        return 1;
    }
    return 0;
}

const InspectCommand kImageCommand{{"image", kImageUsage,
                                    "A picture as the textures load it: size, components, CRC-32",
                                    defineImage, runImage}};

} // namespace
