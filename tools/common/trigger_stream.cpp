// TriggerStream: playheads taken as soon as the samples before them have come, the
// analyser's window kept, and the section levels summed in sample order.
#include "common/trigger_stream.h"

#include "audio/audio_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace canopy::tools {
namespace {

// A length no music reaches: every section's end but the last is the score's own.
constexpr double kOpenLength = 1e12; // s

long framePlayhead(size_t frame) {
    const double seconds = static_cast<double>(frame) / kTraceFps;
    return std::lround(seconds * kAnalysisRate);
}

long readingPlayhead(size_t reading) {
    return static_cast<long>(reading) * kLevelHop;
}

} // namespace

TriggerStream::TriggerStream(bool adaptive)
    : adaptive_(adaptive), open_(scoreSections(kOpenLength)), openMix_(open_.size()) {}

double TriggerStream::seconds() const {
    return static_cast<double>(total_) / kAnalysisRate;
}

void TriggerStream::spectrumAt(long playhead, float* bands) const {
    if (playhead <= 0) {
        std::fill(bands, bands + kSpectrumBands, 0.0f);
        return;
    }
    std::array<float, kSpectrumWindow> window{};
    const long first = playhead - kSpectrumWindow;
    for (long i = std::max(first, 0L); i < playhead; ++i)
        window[static_cast<size_t>(i - first)] = kept_[static_cast<size_t>(i) - keptFrom_];
    analyseWindow(window.data(), bands);
}

void TriggerStream::add(size_t index, float sample) {
    for (size_t j = 0; j < open_.size(); ++j) {
        const size_t s0 = static_cast<size_t>(open_[j].start * kAnalysisRate);
        const size_t s1 = static_cast<size_t>(open_[j].end * kAnalysisRate);
        if (index < s0 || index >= s1)
            continue;
        MixLevel& level = openMix_[j];
        level.sum += static_cast<double>(sample) * sample;
        level.peak = std::max(level.peak, static_cast<double>(std::fabs(sample)));
    }
}

void TriggerStream::take(const float* samples, size_t count) {
    if (count == 0)
        return;
    if (pending_)
        add(total_ - 1, last_);
    for (size_t i = 0; i + 1 < count; ++i)
        add(total_ + i, samples[i]);
    last_ = samples[count - 1];
    pending_ = true;

    kept_.insert(kept_.end(), samples, samples + count);
    total_ += count;
    // Every playhead before the end of what has come is taken now; those still
    // ahead need at most the window's length of what is kept.
    float bands[kSpectrumBands];
    if (adaptive_) {
        for (size_t i = readings_[0].size(); readingPlayhead(i) < static_cast<long>(total_); ++i) {
            spectrumAt(readingPlayhead(i), bands);
            for (size_t b = 0; b < 3; ++b)
                readings_[b].push_back(bands[score::kTriggerBands[b].band]);
        }
    } else {
        for (size_t i = trace_.frames(); framePlayhead(i) < static_cast<long>(total_); ++i) {
            spectrumAt(framePlayhead(i), bands);
            for (size_t k = 0; k < kTracedBands; ++k)
                trace_.bands[k].push_back(bands[score::kTriggerBands[k].band]);
        }
    }
    if (kept_.size() > static_cast<size_t>(kSpectrumWindow)) {
        const size_t drop = kept_.size() - kSpectrumWindow;
        kept_.erase(kept_.begin(), kept_.begin() + static_cast<long>(drop));
        keptFrom_ += drop;
    }
}

void TriggerStream::finish() {
    // Playheads at or past the end read silence, as spectrumAt has it.
    if (adaptive_) {
        const size_t readings = total_ == 0 ? 0 : total_ / kLevelHop + 1;
        for (auto& r : readings_)
            r.resize(readings, 0.0f);
    } else {
        const size_t frames = static_cast<size_t>(std::floor(seconds() * kTraceFps)) + 1;
        for (auto& b : trace_.bands)
            b.resize(frames, 0.0f);
    }
    // The sections of the music's real length are the first of the open ones, the
    // last of them ending with the music; the last sample joins those that hold it.
    sections_ = scoreSections(seconds());
    mix_.assign(openMix_.begin(), openMix_.begin() + static_cast<long>(sections_.size()));
    for (size_t j = 0; j < sections_.size() && pending_; ++j) {
        const size_t s0 = std::min(total_, static_cast<size_t>(sections_[j].start * kAnalysisRate));
        const size_t s1 = std::min(total_, static_cast<size_t>(sections_[j].end * kAnalysisRate));
        if (s0 <= total_ - 1 && total_ - 1 < s1) {
            mix_[j].sum += static_cast<double>(last_) * last_;
            mix_[j].peak = std::max(mix_[j].peak, static_cast<double>(std::fabs(last_)));
        }
        mix_[j].count = s1 > s0 ? s1 - s0 : 0;
    }
    for (size_t j = 0; j < sections_.size() && !pending_; ++j)
        mix_[j].count = 0;
}

} // namespace canopy::tools
