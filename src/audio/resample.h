// Sample-rate conversion with libswresample, shared by the live player and the
// offline analysis so both see the same samples: output frame a is the source at
// frame a * srcRate / dstRate counted from the start of the music, whatever frame
// feeding began at. Streaming: feed source frames, collect the output frames they
// complete. The converter is libswresample in FFmpeg's module (av_audio.h),
// loaded by the first resampler whose rates differ.
#pragma once

#include "audio/av_audio.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace canopy {

class Resampler {
  public:
    // Output frame a (absolute index) sits at source frame a * srcRate / dstRate;
    // the first frame fed is source frame `firstSourceFrame`, with silence before it.
    // Equal rates copy the frames through unchanged.
    Resampler(int srcRate, int dstRate, int channels, std::int64_t firstSourceFrame = 0);

    // Appends `count` interleaved frames; appends to `out` every output frame whose
    // filter the input now covers.
    void push(const float* frames, long count, std::vector<float>& out);

    // End of input: appends the remaining output frames (silence past the end),
    // up to the last one that sits before the end of the input.
    void finish(std::vector<float>& out);

    // Absolute index of the next output frame that push or finish appends.
    std::int64_t nextOutputIndex() const { return next_; }

  private:
    void start(); // the converter, made on the first push so a bare index costs nothing
    void convert(const float* frames, long count, std::vector<float>& out,
                 std::int64_t lastIndexExclusive);
    void feedSilence(long count, std::vector<float>& out, std::int64_t lastIndexExclusive);

    int srcRate_; // Hz
    int dstRate_; // Hz
    int channels_;
    bool identity_;         // equal rates: a straight copy
    bool started_ = false;  // start() has run
    std::int64_t first_;    // source frame fed first
    std::int64_t next_;     // absolute index of the next output frame given out
    std::int64_t made_ = 0; // absolute index of the converter's next output
    std::int64_t fedEnd_;   // source frame after the last one fed
    std::unique_ptr<AvRateConverter> swr_;
    std::vector<float> scratch_; // the converter's output before trimming
    std::vector<float> silence_; // zero frames fed before the first and after the last
};

} // namespace canopy
