// PNG files, the one writer of them: 8-bit pictures through libpng's simplified
// API, no time or text chunks, so the same pixels always give the same bytes; a
// file is written beside its final name and renamed into place
// (platform/atomic_file.h). Screenshots, the recording's numbered frames and the
// tools all write through it. Needs libpng.
#pragma once

#include "platform/atomic_file.h"

#include <cstdint>
#include <span>
#include <string>

namespace canopy {

// One byte a channel, rows packed without padding.
struct PngPicture {
    int width = 0;      // pixels across
    int height = 0;     // pixels down
    int components = 0; // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA (not premultiplied)
    std::span<const std::uint8_t> pixels; // exactly width x height x components bytes
    bool bottomFirst = false;             // rows bottom first, as glReadPixels gives them
};

// The PNG's bytes in `png` (its storage is reused); false with a one-line reason
// in `error`.
bool encodePng(const PngPicture& picture, std::string& png, std::string& error);

// encodePng into `file`, created and not yet committed, then flushed to the disk
// and closed: only the rename to its final name remains. `png` is the encoder's
// buffer, kept by a caller that writes many. False with the reason in `error`
// ("No space left on device"); the temporary file is gone then.
bool writePng(AtomicFile& file, const PngPicture& picture, std::string& png, std::string& error);

// encodePng, then writeFileAtomically with `existing`.
bool writePngFile(const std::string& path, const PngPicture& picture, std::string& error,
                  ExistingFile existing = ExistingFile::Replace);

} // namespace canopy
