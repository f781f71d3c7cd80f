// libmpg123 behind Mp3Decoder: float output in the file's own format, gapless,
// quiet (the library prints nothing on standard error), exact seeks only.
#include "platform/sound_decoder.h"

#include <mpg123.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace canopy {

Mp3Decoder::~Mp3Decoder() {
    if (handle_) {
        mpg123_close(handle_);
        mpg123_delete(handle_);
    }
}

bool Mp3Decoder::open(const std::string& path, std::string& error, bool* notFound) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    if (notFound)
        *notFound = false;

    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (notFound)
            *notFound = errno == ENOENT || errno == ENOTDIR;
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }

    int err = MPG123_OK;
    handle_ = mpg123_new(nullptr, &err);
    if (!handle_) {
        error = path + ": " + mpg123_plain_strerror(err);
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

    if (mpg123_open(handle_, path.c_str()) != MPG123_OK) {
        error = path + ": " + mpg123_strerror(handle_);
        return false;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK) {
        error = path + ": not an MP3 file (" + mpg123_strerror(handle_) + ")";
        return false;
    }
    if (encoding != MPG123_ENC_FLOAT_32 || channels < 1 || channels > 2 || rate <= 0) {
        error = path + ": unsupported sample format";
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
