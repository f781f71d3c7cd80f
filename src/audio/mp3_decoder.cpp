// libmpg123 behind Mp3Decoder: float output in the file's own format, gapless,
// quiet (the library prints nothing on standard error), exact seeks only.
#include "audio/mp3_decoder.h"

#include "platform/file_check.h"

#include <mpg123.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace canopy {

// libmpg123 reads a file a few bytes at a time; an exact seek walks every frame
// header before the target, so unbuffered reads cost ~20 ms of system calls for
// 3 minutes of music. This block buffer brings that under a millisecond.
struct Mp3Decoder::BufferedFile {
    int fd = -1;
    off_t size = 0;
    off_t position = 0;
    std::vector<unsigned char> block = std::vector<unsigned char>(64 * 1024);
    off_t blockStart = 0;
    size_t blockLength = 0;

    ~BufferedFile() {
        if (fd >= 0)
            ::close(fd);
    }

    static mpg123_ssize_t read(void* self, void* out, size_t count) {
        auto* f = static_cast<BufferedFile*>(self);
        auto* dest = static_cast<unsigned char*>(out);
        size_t done = 0;
        while (done < count && f->position < f->size) {
            if (f->position < f->blockStart ||
                f->position >= f->blockStart + static_cast<off_t>(f->blockLength)) {
                ssize_t got;
                do
                    got = ::pread(f->fd, f->block.data(), f->block.size(), f->position);
                while (got < 0 && errno == EINTR);
                if (got <= 0)
                    return done > 0 ? static_cast<mpg123_ssize_t>(done) : (got < 0 ? -1 : 0);
                f->blockStart = f->position;
                f->blockLength = static_cast<size_t>(got);
            }
            size_t offset = static_cast<size_t>(f->position - f->blockStart);
            size_t n = std::min(count - done, f->blockLength - offset);
            std::memcpy(dest + done, f->block.data() + offset, n);
            done += n;
            f->position += static_cast<off_t>(n);
        }
        return static_cast<mpg123_ssize_t>(done);
    }

    static off_t seek(void* self, off_t offset, int whence) {
        auto* f = static_cast<BufferedFile*>(self);
        off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->position : f->size;
        if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
            return -1;
        off_t target = base + offset;
        if (target < 0)
            return -1;
        f->position = target;
        return target;
    }
};

Mp3Decoder::Mp3Decoder() = default;

Mp3Decoder::~Mp3Decoder() {
    if (handle_) {
        mpg123_close(handle_);
        mpg123_delete(handle_);
    }
}

namespace {

// Whether the bytes of a file are all tag and no audio: an ID3v2 tag that runs to
// the end (or to an ID3v1 tag that ends the file), or an ID3v1 tag alone.
bool onlyTags(int fd, off_t size) {
    unsigned char head[10] = {};
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    off_t tagEnd = 0;
    if (got == 10 && std::memcmp(head, "ID3", 3) == 0 && head[3] != 0xFF && head[4] != 0xFF &&
        (head[6] | head[7] | head[8] | head[9]) < 0x80) {
        // Four 7-bit bytes, most significant first, then a footer when flag 0x10 is set.
        const off_t body = (off_t{head[6]} << 21) | (off_t{head[7]} << 14) | (off_t{head[8]} << 7) |
                           off_t{head[9]};
        tagEnd = 10 + body + ((head[5] & 0x10) ? 10 : 0);
    }
    if (tagEnd >= size)
        return true;
    if (size - tagEnd != 128)
        return false;
    char tail[3] = {};
    return ::pread(fd, tail, sizeof tail, size - 128) == 3 && std::memcmp(tail, "TAG", 3) == 0;
}

} // namespace

bool Mp3Decoder::open(const std::string& path, std::string& error, bool* notFound) {
    ReadFile file = openReadFile(path.c_str());
    if (notFound)
        *notFound = !file && !file.nonFileKind() &&
                    (file.openError() == ENOENT || file.openError() == ENOTDIR);
    return open(std::move(file), error);
}

bool Mp3Decoder::open(ReadFile file, std::string& error) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    if (!file) {
        error = file.problem();
        return false;
    }
    const off_t size = static_cast<off_t>(file.size());
    file_ = std::make_unique<BufferedFile>();
    file_->fd = file.release();
    file_->size = size;
    if (size == 0) {
        error = "no audio in it: the file is empty";
        return false;
    }
    if (onlyTags(file_->fd, size)) {
        error = "no audio in it: only a tag";
        return false;
    }

    int err = MPG123_OK;
    handle_ = mpg123_new(nullptr, &err);
    if (!handle_) {
        error = mpg123_plain_strerror(err);
        return false;
    }
    // Gapless trims the encoder's delay and padding; without FUZZY every seek is
    // counted in decoded samples, never guessed from the file's seek table.
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_FLOAT, 0);
    mpg123_param(handle_, MPG123_REMOVE_FLAGS, MPG123_FUZZY, 0);
    mpg123_format_none(handle_);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    if (mpg123_replace_reader_handle(handle_, &BufferedFile::read, &BufferedFile::seek, nullptr) !=
            MPG123_OK ||
        mpg123_open_handle(handle_, file_.get()) != MPG123_OK) {
        error = mpg123_strerror(handle_);
        return false;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK) {
        error = "not an MP3 stream";
        return false;
    }
    if (encoding != MPG123_ENC_FLOAT_32 || channels < 1 || channels > 2 || rate <= 0) {
        error = "unsupported sample format";
        return false;
    }
    rate_ = static_cast<int>(rate);
    channels_ = channels;
    return true;
}

long Mp3Decoder::read(float* out, long maxFrames) {
    if (!handle_ || ended_ || maxFrames <= 0)
        return 0;
    const size_t frameBytes = sizeof(float) * static_cast<size_t>(channels_);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(out);
    size_t wanted = frameBytes * static_cast<size_t>(maxFrames);
    size_t got = 0;
    while (got < wanted) {
        size_t done = 0;
        int rc = mpg123_read(handle_, bytes + got, wanted - got, &done);
        got += done;
        if (rc == MPG123_OK)
            continue;
        if (rc == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(handle_, &rate, &channels, &encoding);
            if (rate == rate_ && channels == channels_ && encoding == MPG123_ENC_FLOAT_32)
                continue;
        }
        // The end, an error, or a change of format the stream cannot follow.
        ended_ = true;
        break;
    }
    return static_cast<long>(got / frameBytes);
}

bool Mp3Decoder::seek(std::int64_t frame) {
    if (!handle_ || frame < 0)
        return false;
    ended_ = false;
    // mpg123_seek accepts positions past the end, so check that the frame before
    // the target decodes: then the music is at least `frame` frames long.
    if (frame > 0) {
        float probe[2];
        if (mpg123_seek(handle_, static_cast<off_t>(frame - 1), SEEK_SET) != frame - 1 ||
            read(probe, 1) != 1) {
            mpg123_seek(handle_, 0, SEEK_END);
            ended_ = true;
            return false;
        }
    }
    if (mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET) != frame) {
        ended_ = true;
        return false;
    }
    return true;
}

} // namespace canopy
