// libavformat reading a file through the descriptor platform/file_check.h opened
// once, never by its name: pread at a position of its own. The film reader and
// the music reader both read this way. Needs libavformat's headers.
#pragma once

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

namespace canopy {

struct DescriptorInput {
    int fd = -1;
    std::int64_t size = 0;
    std::int64_t position = 0;

    static constexpr int kBlock = 64 * 1024; // bytes per read of the file

    static int read(void* self, uint8_t* out, int count) {
        auto* f = static_cast<DescriptorInput*>(self);
        ssize_t got;
        do
            got = ::pread(f->fd, out, static_cast<size_t>(count), f->position);
        while (got < 0 && errno == EINTR);
        if (got < 0)
            return AVERROR(errno);
        if (got == 0)
            return AVERROR_EOF;
        f->position += got;
        return static_cast<int>(got);
    }

    static int64_t seek(void* self, int64_t offset, int whence) {
        auto* f = static_cast<DescriptorInput*>(self);
        if (whence & AVSEEK_SIZE)
            return f->size;
        whence &= ~AVSEEK_FORCE;
        const std::int64_t base = whence == SEEK_SET   ? 0
                                  : whence == SEEK_CUR ? f->position
                                  : whence == SEEK_END ? f->size
                                                       : -1;
        if (base < 0 || base + offset < 0)
            return AVERROR(EINVAL);
        f->position = base + offset;
        return f->position;
    }
};

} // namespace canopy
