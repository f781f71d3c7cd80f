// Resampler in the browser build, without libswresample: equal rates copy the
// frames through (the soundtrack's case, so the page's spectrum is the desktop's to
// the sample); other rates interpolate linearly on the same absolute frame grid.
// Needs nothing but the C++ library.
#include "audio/resample.h"

#include <cmath>

namespace canopy {

Resampler::Resampler(int srcRate, int dstRate, int channels, std::int64_t firstSourceFrame)
    : srcRate_(srcRate), dstRate_(dstRate), channels_(channels), identity_(srcRate == dstRate),
      first_(firstSourceFrame), fedEnd_(firstSourceFrame) {
    // The first output frame whose source position is at or after the first frame fed.
    next_ = identity_ ? firstSourceFrame : (firstSourceFrame * dstRate + srcRate - 1) / srcRate;
    made_ = next_;
}

void Resampler::start() {
    started_ = true;
}

// The source frames kept for interpolation sit in scratch_, from source frame
// fedEnd_ - scratch_.size() / channels_ on.
void Resampler::convert(const float* frames, long count, std::vector<float>& out,
                        std::int64_t lastIndexExclusive) {
    scratch_.insert(scratch_.end(), frames, frames + count * channels_);
    fedEnd_ += count;
    const std::int64_t kept = static_cast<std::int64_t>(scratch_.size()) / channels_;
    const std::int64_t keptFirst = fedEnd_ - kept;
    while (next_ < lastIndexExclusive) {
        const double position = static_cast<double>(next_) * srcRate_ / dstRate_;
        const auto left = static_cast<std::int64_t>(std::floor(position));
        if (left + 1 >= fedEnd_)
            break;
        const double weight = position - static_cast<double>(left);
        for (int c = 0; c < channels_; ++c) {
            const float a = left >= keptFirst ? scratch_[(left - keptFirst) * channels_ + c] : 0.0f;
            const float b = scratch_[(left + 1 - keptFirst) * channels_ + c];
            out.push_back(static_cast<float>(a + (b - a) * weight));
        }
        ++next_;
    }
    // Keep the last frame for the next push's first output.
    if (kept > 1) {
        scratch_.erase(scratch_.begin(), scratch_.end() - channels_);
    }
}

void Resampler::feedSilence(long count, std::vector<float>& out, std::int64_t lastIndexExclusive) {
    silence_.assign(static_cast<std::size_t>(count) * channels_, 0.0f);
    convert(silence_.data(), count, out, lastIndexExclusive);
}

void Resampler::push(const float* frames, long count, std::vector<float>& out) {
    if (count <= 0)
        return;
    if (identity_) {
        out.insert(out.end(), frames, frames + count * channels_);
        next_ += count;
        fedEnd_ += count;
        return;
    }
    if (!started_)
        start();
    convert(frames, count, out, INT64_MAX);
}

void Resampler::finish(std::vector<float>& out) {
    if (identity_ || !started_)
        return;
    // Output frames up to the last one before the end of the input, over silence.
    const std::int64_t last = (fedEnd_ * dstRate_ + srcRate_ - 1) / srcRate_;
    feedSilence(2, out, last);
}

} // namespace canopy
