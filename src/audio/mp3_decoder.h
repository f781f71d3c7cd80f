// MP3 decoding for the player, the recording and the offline analysis: libmpg123,
// gapless (the encoder's delay and padding trimmed from the file's LAME tag),
// float frames in the file's own rate and channels, and seeking counted in
// decoded frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct mpg123_handle_struct;

namespace canopy {

class ReadFile;

class Mp3Decoder {
  public:
    Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;
    ~Mp3Decoder();

    // Opens the file and reads up to its first audio frame. False with the reason in
    // `error`, a phrase without the file's name ("not an MP3 stream", "no audio in it:
    // only a tag"); `notFound` tells a missing file from an undecodable one.
    bool open(const std::string& path, std::string& error, bool* notFound = nullptr);
    // The same for a file already open (through platform/file_check.h), whose
    // descriptor the decoder takes over.
    bool open(ReadFile file, std::string& error);

    int rate() const { return rate_; }         // Hz
    int channels() const { return channels_; } // 1 or 2

    // Up to `maxFrames` interleaved frames into `out`; 0 at the end of the music,
    // after a decoding error, or when the file changes its rate or channels.
    long read(float* out, long maxFrames);

    // Moves to decoded frame `frame` (frame 0 = the first audible sample). False,
    // and positioned at the end, when the music is shorter.
    bool seek(std::int64_t frame);

    struct BufferedFile; // the file behind the library's reads, see the source

  private:
    std::unique_ptr<BufferedFile> file_;
    mpg123_handle_struct* handle_ = nullptr;
    int rate_ = 0;
    int channels_ = 0;
    bool ended_ = false;
};

} // namespace canopy
