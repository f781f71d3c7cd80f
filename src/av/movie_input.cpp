// MovieInput: libavformat over the descriptor platform/file_check.h opened
// (av/descriptor_input.h), only the two containers we write.
#include "av/movie_input.h"

#include "av/av_error.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace canopy {

namespace {

// Bytes libavformat may read to learn the streams: several 8K pictures even at
// --crf 0 (one can pass 28 MB), where FFmpeg's own 5 MB holds less than one.
constexpr std::int64_t kProbeBytes = 128LL << 20;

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
    auto* block = static_cast<unsigned char*>(av_malloc(DescriptorInput::kBlock));
    io_ = block ? avio_alloc_context(block, DescriptorInput::kBlock, 0, &source_,
                                     &DescriptorInput::read, nullptr, &DescriptorInput::seek)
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
