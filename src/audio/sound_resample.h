// Windowed-sinc sample-rate conversion, shared by the live player and the offline
// analysis so both see the same samples. Streaming: feed source frames, collect
// the output frames they complete. Needs nothing but the standard library.
#pragma once

#include <cstdint>
#include <vector>

namespace canopy {

class Resampler {
  public:
    // Output frame a (absolute index) sits at source frame a * srcRate / dstRate;
    // the first frame fed is source frame `firstSourceFrame`, with silence before it.
    // Equal rates copy the frames through unchanged.
    Resampler(int srcRate, int dstRate, int channels, std::int64_t firstSourceFrame = 0);

    // Appends `count` interleaved frames; appends to `out` every output frame whose
    // kernel the input now covers.
    void push(const float* frames, long count, std::vector<float>& out);

    // End of input: appends the remaining output frames (silence past the end),
    // up to the last one that sits before the end of the input.
    void finish(std::vector<float>& out);

    // Absolute index of the next output frame that push or finish appends.
    std::int64_t nextOutputIndex() const { return next_; }

  private:
    void produce(std::vector<float>& out, std::int64_t lastIndexExclusive);
    float tap(double distance) const;

    int srcRate_; // Hz
    int dstRate_; // Hz
    int channels_;
    bool identity_;             // equal rates: a straight copy
    std::int64_t next_;         // absolute index of the next output frame
    std::int64_t bufferStart_;  // source frame of buffer_[0]
    std::int64_t fedEnd_;       // source frame after the last one fed
    std::vector<float> buffer_; // interleaved source frames from bufferStart_
    std::vector<float> table_;  // kernel, kTableSteps entries per source frame
    float cutoff_;              // of the source band, 0..1
};

} // namespace canopy
