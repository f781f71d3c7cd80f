// The resampler on libswresample. Its filter is centred on the first frame it is
// fed, so feeding starts at a source frame where the output grid meets the source
// grid (a multiple of srcRate / gcd), with zeros up to the first real frame: every
// output then sits on the absolute grid, with the same filter phase and taps as a
// run from the start of the music.
#include "audio/resample.h"

#include <algorithm>
#include <numeric>

namespace canopy {
namespace {

// Zero frames before the first real one: more than half of the longest filter
// (32 taps at the source's rate, widened by the ratio when downsampling), so the
// converter's own start, which mirrors its first frames, only ever mirrors zeros.
std::int64_t leadFrames(int srcRate, int dstRate) {
    return 64 + 64 * ((srcRate + dstRate - 1) / dstRate);
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return -floorDiv(-a, b);
}

} // namespace

Resampler::Resampler(int srcRate, int dstRate, int channels, std::int64_t firstSourceFrame)
    : srcRate_(srcRate), dstRate_(dstRate), channels_(channels), identity_(srcRate == dstRate),
      first_(firstSourceFrame), fedEnd_(firstSourceFrame) {
    // First output at or after the first source frame.
    next_ = identity_ ? firstSourceFrame
                      : ceilDiv(firstSourceFrame * dstRate_, static_cast<std::int64_t>(srcRate_));
}

void Resampler::start() {
    started_ = true;
    const std::int64_t step = srcRate_ / std::gcd(srcRate_, dstRate_); // source frames
    const std::int64_t from = floorDiv(first_ - leadFrames(srcRate_, dstRate_), step) * step;
    made_ = from * dstRate_ / srcRate_; // exact: `from` is on both grids
    std::string unavailable;
    if (const AvAudio* ffmpeg = avAudio(unavailable))
        swr_ = ffmpeg->makeRateConverter(srcRate_, dstRate_, channels_);
    std::vector<float> ignored;
    feedSilence(static_cast<long>(first_ - from), ignored, next_);
}

void Resampler::convert(const float* frames, long count, std::vector<float>& out,
                        std::int64_t lastIndexExclusive) {
    if (!swr_) {
        // No converter (out of memory, or no module): silence on the same grid, so time goes on.
        const std::int64_t covered = ceilDiv((fedEnd_ + count) * dstRate_, srcRate_);
        for (; next_ < std::min(covered, lastIndexExclusive); ++next_)
            out.insert(out.end(), static_cast<size_t>(channels_), 0.0f);
        return;
    }
    const int room = swr_->room(static_cast<int>(count));
    if (room <= 0)
        return;
    scratch_.resize(static_cast<size_t>(room) * channels_);
    const int made =
        swr_->convert(scratch_.data(), room, count > 0 ? frames : nullptr, static_cast<int>(count));
    if (made <= 0)
        return;
    // Keep outputs from next_ (at or after the first real frame) and before the limit.
    const std::int64_t begin = std::max(made_, next_);
    const std::int64_t end = std::min(made_ + made, lastIndexExclusive);
    if (end > begin) {
        out.insert(out.end(), scratch_.begin() + (begin - made_) * channels_,
                   scratch_.begin() + (end - made_) * channels_);
        next_ = end;
    }
    made_ += made;
}

void Resampler::feedSilence(long count, std::vector<float>& out, std::int64_t lastIndexExclusive) {
    silence_.assign(static_cast<size_t>(std::min(count, 4096L)) * channels_, 0.0f);
    while (count > 0) {
        const long n = std::min(count, 4096L);
        convert(silence_.data(), n, out, lastIndexExclusive);
        count -= n;
    }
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
    fedEnd_ += count;
}

void Resampler::finish(std::vector<float>& out) {
    if (identity_)
        return;
    if (!started_)
        start();
    // Zeros past the end instead of the converter's own flush (which mirrors the
    // last frames), up to the last output before the end: a * src < end * dst.
    const std::int64_t last = ceilDiv(fedEnd_ * dstRate_, srcRate_);
    feedSilence(static_cast<long>(leadFrames(srcRate_, dstRate_)), out, last);
}

} // namespace canopy
