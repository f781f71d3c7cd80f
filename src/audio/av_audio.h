// What the music's decoding and resampling need of FFmpeg's libraries: the
// reader of every format but MP3 and the sample-rate converter. They live in the
// module libcanopy_av.so (src/av, platform/module.h), loaded on their first use, so a run that
// plays an MP3 at the device's rate never loads FFmpeg. Needs the platform's
// module lookup.
#pragma once

#include "platform/file_check.h"

#include <cstdint>
#include <memory>
#include <string>

namespace canopy {

// A file FFmpeg decodes: float frames in its own rate, one or two channels.
class AvMusicReader {
  public:
    virtual ~AvMusicReader() = default;
    virtual int rate() const = 0;     // Hz
    virtual int channels() const = 0; // 1 or 2
    virtual long read(float* out, long maxFrames) = 0;
    virtual bool seek(std::int64_t frame) = 0;
};

// What FFmpeg made of a file.
struct AvMusicOpening {
    std::unique_ptr<AvMusicReader> reader; // the music, when FFmpeg decodes it
    bool useMp3 = false; // MP3, or a file FFmpeg does not recognise: the MP3 reader decides
    std::string format;  // FFmpeg's name of the format, when it has one
    std::string error;   // why it cannot be played, when neither of the above
};

// libswresample's converter between two rates of interleaved float frames.
class AvRateConverter {
  public:
    virtual ~AvRateConverter() = default;
    // Room for the output of `count` more input frames.
    virtual int room(int count) = 0;
    // Converts `count` frames (null: none); returns the frames made, up to `room`.
    virtual int convert(float* out, int room, const float* in, int count) = 0;
};

// The module's table.
struct AvAudio {
    // FFmpeg's probe of `file`, named `path`; a reader it makes keeps the file,
    // which otherwise stays the caller's for the MP3 reader.
    AvMusicOpening (*openMusic)(ReadFile& file, const std::string& path);
    // Null when the converter cannot be made.
    std::unique_ptr<AvRateConverter> (*makeRateConverter)(int srcRate, int dstRate, int channels);
};

// The table, the module loaded on the first call; null with the reason in
// `error` when the module cannot be loaded.
const AvAudio* avAudio(std::string& error);

inline constexpr const char* kAvAudioSymbol = "canopyAvAudio";

} // namespace canopy
