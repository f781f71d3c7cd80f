// MovieInput: a custom libavformat input over the descriptor platform/file_check.h
// opened, read with pread at a position of its own.
#include "av/movie_input.h"

#include "av/av_error.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cerrno>
#include <unistd.h>

namespace canopy {

namespace {

constexpr int kInputBlock = 64 * 1024; // bytes per read of the file
// Bytes libavformat may read to learn the streams: several 8K pictures even at
// --crf 0 (one can pass 28 MB), where FFmpeg's own 5 MB holds less than one.
constexpr std::int64_t kProbeBytes = 128LL << 20;

int readSource(void* opaque, uint8_t* out, int count) {
    auto* f = static_cast<MovieInput::Source*>(opaque);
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

int64_t seekSource(void* opaque, int64_t offset, int whence) {
    auto* f = static_cast<MovieInput::Source*>(opaque);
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

} // namespace

MovieInput::~MovieInput() {
    avformat_close_input(&format_);
    if (io_)
        av_freep(&io_->buffer);
    avio_context_free(&io_);
}

bool MovieInput::open(const std::string& path, std::string& error) {
    file_ = openReadFile(path.c_str());
    if (file_.nonFileKind()) {
        error = file_.problem();
        return false;
    }
    if (!file_) {
        error = "cannot open as a movie: " + avError(AVERROR(file_.openError()));
        return false;
    }
    source_.fd = file_.fd();
    source_.size = file_.size();
    auto* block = static_cast<unsigned char*>(av_malloc(kInputBlock));
    io_ = block ? avio_alloc_context(block, kInputBlock, 0, &source_, &readSource, nullptr,
                                     &seekSource)
                : nullptr;
    format_ = io_ ? avformat_alloc_context() : nullptr;
    if (!format_) {
        av_free(io_ ? nullptr : block);
        error = "out of memory";
        return false;
    }
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // A local file, and only the two containers we write: no protocol in the name
    // and no playlist format that would open other files.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm", 0);
    av_dict_set_int(&options, "probesize", kProbeBytes, 0);
    const std::string url = "file:" + path;
    int rc = avformat_open_input(&format_, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        error = "cannot open as a movie: " + avError(rc);
        return false;
    }
    rc = avformat_find_stream_info(format_, nullptr);
    if (rc < 0) {
        error = "cannot read the streams: " + avError(rc);
        return false;
    }
    return true;
}

} // namespace canopy
