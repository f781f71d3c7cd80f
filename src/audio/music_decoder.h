// Music of any common format decoded for the sound layer and the analyser: MP3
// through libmpg123 (Mp3Decoder: gapless, exact seeks, the soundtrack's own
// sample alignment), everything else FFmpeg's libraries decode (Ogg Vorbis,
// Opus, FLAC, WAV, M4A/AAC, ...) through libavformat and libavcodec, in the
// module loaded on first use (av_audio.h). Float
// frames in the file's own rate, one or two channels (more are mixed down to
// two), seeking counted in decoded frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace canopy {

class AvMusicReader;
class Mp3Decoder;

// True when the file open on `fd`, named `path`, is named .mp3 and begins, after
// any ID3v2 tag, with eight
// MPEG Layer III frames each followed by the next, none holding more than two
// copies of its own header: a file FFmpeg's probe names "mp3" without a doubt,
// which MusicDecoder then hands to the MP3 reader without loading FFmpeg. Any
// other file is FFmpeg's to probe, as before.
bool plainlyMp3(int fd, const std::string& path);

class MusicDecoder {
  public:
    MusicDecoder();
    MusicDecoder(const MusicDecoder&) = delete;
    MusicDecoder& operator=(const MusicDecoder&) = delete;
    ~MusicDecoder();

    // Opens the file and finds its audio. False with the reason in `error`, a
    // phrase without the file's name ("not an MP3 stream", "no audio in it",
    // "cannot decode its audio: ..."); `notFound` tells a missing file from an
    // undecodable one. A file FFmpeg does not recognise is read as MP3, so its
    // reason is the MP3 reader's.
    bool open(const std::string& path, std::string& error, bool* notFound = nullptr);

    int rate() const;     // Hz
    int channels() const; // 1 or 2

    // Up to `maxFrames` interleaved frames into `out`; 0 at the end of the music
    // or after a decoding error.
    long read(float* out, long maxFrames);

    // Moves to decoded frame `frame` (frame 0 = the first sample). False, and
    // positioned at the end, when the music is shorter.
    bool seek(std::int64_t frame);

    // "mp3" for libmpg123, else FFmpeg's name of the format ("ogg", "flac", "wav", ...).
    const std::string& format() const { return format_; }

  private:
    std::unique_ptr<Mp3Decoder> mp3_;
    std::unique_ptr<AvMusicReader> av_; // FFmpeg's side (av_audio.h)
    std::string format_;
};

} // namespace canopy
