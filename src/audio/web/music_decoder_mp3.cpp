// MusicDecoder in the browser build: MP3 through libmpg123 only, since FFmpeg's
// libraries are not built for the page. Needs mp3_decoder.h.
#include "audio/music_decoder.h"

#include "audio/av_audio.h"
#include "audio/mp3_decoder.h"

namespace canopy {

MusicDecoder::MusicDecoder() = default;
MusicDecoder::~MusicDecoder() = default;

bool MusicDecoder::open(const std::string& path, std::string& error, bool* notFound) {
    mp3_ = std::make_unique<Mp3Decoder>();
    format_.clear();
    if (!mp3_->open(path, error, notFound)) {
        mp3_.reset();
        return false;
    }
    format_ = "mp3";
    return true;
}

int MusicDecoder::rate() const {
    return mp3_ ? mp3_->rate() : 0;
}

int MusicDecoder::channels() const {
    return mp3_ ? mp3_->channels() : 0;
}

long MusicDecoder::read(float* out, long maxFrames) {
    return mp3_ ? mp3_->read(out, maxFrames) : 0;
}

bool MusicDecoder::seek(std::int64_t frame) {
    return mp3_ && mp3_->seek(frame);
}

} // namespace canopy
