// Windowed-sinc resampler: a Blackman-windowed sinc kernel 32 source frames wide,
// tabulated and interpolated linearly, normalised per output frame so DC passes at 1.
#include "audio/sound_resample.h"

#include <cmath>
#include <numbers>

namespace canopy {
namespace {
constexpr int kHalfWidth = 16;   // source frames each side of the output position
constexpr int kTableSteps = 256; // kernel entries per source frame
} // namespace

Resampler::Resampler(int srcRate, int dstRate, int channels, std::int64_t firstSourceFrame)
    : srcRate_(srcRate), dstRate_(dstRate), channels_(channels), identity_(srcRate == dstRate) {
    if (identity_) {
        next_ = firstSourceFrame;
        bufferStart_ = fedEnd_ = firstSourceFrame;
        cutoff_ = 1.0f;
        return;
    }
    // First output at or after the first source frame: ceil(first * dst / src).
    std::int64_t num = firstSourceFrame * dstRate_;
    next_ = num >= 0 ? (num + srcRate_ - 1) / srcRate_ : -((-num) / srcRate_);
    bufferStart_ = firstSourceFrame - kHalfWidth;
    fedEnd_ = firstSourceFrame;
    buffer_.assign(static_cast<size_t>(kHalfWidth) * channels_, 0.0f);
    // Downsampling lowers the cutoff below the new Nyquist so little folds back.
    cutoff_ = dstRate_ < srcRate_ ? 0.97f * static_cast<float>(dstRate_) / srcRate_ : 1.0f;
    table_.resize(kHalfWidth * kTableSteps + 2);
    for (size_t j = 0; j < table_.size(); ++j) {
        double d = static_cast<double>(j) / kTableSteps;
        double u = d / kHalfWidth;
        double window = u >= 1.0 ? 0.0
                                 : 0.42 + 0.5 * std::cos(std::numbers::pi * u) +
                                       0.08 * std::cos(2.0 * std::numbers::pi * u);
        double x = cutoff_ * d;
        double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        table_[j] = static_cast<float>(cutoff_ * sinc * window);
    }
}

float Resampler::tap(double distance) const {
    double p = std::fabs(distance) * kTableSteps;
    size_t j = static_cast<size_t>(p);
    if (j + 1 >= table_.size())
        return 0.0f;
    float f = static_cast<float>(p - static_cast<double>(j));
    return table_[j] + (table_[j + 1] - table_[j]) * f;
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
    buffer_.insert(buffer_.end(), frames, frames + count * channels_);
    fedEnd_ += count;
    // Output a needs source frames up to floor(a * src / dst) + kHalfWidth.
    std::int64_t limit = fedEnd_ - kHalfWidth; // floor(x) must stay below this
    // Largest a with floor(a * src / dst) < limit: a * src < limit * dst.
    std::int64_t last = (limit * dstRate_ + srcRate_ - 1) / srcRate_;
    produce(out, last);
}

void Resampler::finish(std::vector<float>& out) {
    if (identity_)
        return;
    std::int64_t end = fedEnd_;
    buffer_.insert(buffer_.end(), static_cast<size_t>(kHalfWidth + 1) * channels_, 0.0f);
    fedEnd_ += kHalfWidth + 1;
    // Outputs strictly before the end of the input: a * src < end * dst.
    std::int64_t last = (end * dstRate_ + srcRate_ - 1) / srcRate_;
    produce(out, last);
}

void Resampler::produce(std::vector<float>& out, std::int64_t lastIndexExclusive) {
    std::vector<float> acc(static_cast<size_t>(channels_));
    for (; next_ < lastIndexExclusive; ++next_) {
        std::int64_t num = next_ * srcRate_;
        std::int64_t base = num / dstRate_; // floor: positions here are never negative
        double frac = static_cast<double>(num - base * dstRate_) / dstRate_;
        std::fill(acc.begin(), acc.end(), 0.0f);
        float sum = 0.0f;
        for (int i = -kHalfWidth + 1; i <= kHalfWidth; ++i) {
            std::int64_t frame = base + i;
            float w = tap(static_cast<double>(i) - frac);
            sum += w;
            if (frame < bufferStart_)
                continue;
            const float* s = &buffer_[static_cast<size_t>(frame - bufferStart_) * channels_];
            for (int c = 0; c < channels_; ++c)
                acc[static_cast<size_t>(c)] += w * s[c];
        }
        float norm = sum != 0.0f ? 1.0f / sum : 0.0f;
        for (int c = 0; c < channels_; ++c)
            out.push_back(acc[static_cast<size_t>(c)] * norm);
    }
    // Drop source frames no later output can reach.
    std::int64_t keepFrom = next_ * srcRate_ / dstRate_ - kHalfWidth;
    if (keepFrom - bufferStart_ > 4096) {
        buffer_.erase(buffer_.begin(),
                      buffer_.begin() + static_cast<long>((keepFrom - bufferStart_) * channels_));
        bufferStart_ = keepFrom;
    }
}

} // namespace canopy
