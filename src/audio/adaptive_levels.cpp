// The adaptive levels worked out from a whole mono mix: readings on a fixed
// grid, onsets and their ranks for the accent bands, a running percentile for
// the grain's band.
#include "audio/adaptive_levels.h"

#include "audio/audio_analysis.h"
#include "facts/cues.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace canopy {

namespace {

constexpr double kHopSeconds = static_cast<double>(kLevelHop) / kAnalysisRate;
constexpr int kFluxLag = 3;         // readings an onset's rise is measured over (17 ms)
constexpr int kPeakReach = 4;       // readings either side an onset's flux is largest in
constexpr float kLogFloor = 1e-4f;  // magnitude added before the log (-80 dB)
constexpr float kMinRise = 0.08f;   // log10 of magnitude an onset rises at least (1.6 dB)
constexpr float kAudible = 0.001f;  // magnitude of a band that can make an accent (-60 dB)
constexpr float kOverLevel = 1.5f;  // an accent reads this many times its level
constexpr float kUnderLevel = 0.8f; // elsewhere at most this many times it
constexpr float kGrainFloor =
    0.001f; // the grain's reference at least (-60 dB): quiet music stays faint

long readingAt(double seconds) {
    return static_cast<long>(std::floor(seconds / kHopSeconds + 1e-9));
}

// The magnitudes of the three trigger bands at each reading.
std::array<std::vector<float>, 3> readBands(const std::vector<float>& mono) {
    const long readings = static_cast<long>(mono.size()) / kLevelHop + 1;
    std::array<std::vector<float>, 3> raw;
    for (auto& r : raw)
        r.resize(static_cast<size_t>(readings));
    float bands[kSpectrumBands];
    for (long i = 0; i < readings; ++i) {
        spectrumAt(mono, i * kLevelHop, bands);
        for (int b = 0; b < 3; ++b)
            raw[static_cast<size_t>(b)][static_cast<size_t>(i)] =
                bands[score::kTriggerBands[b].band];
    }
    return raw;
}

struct Onset {
    long reading;
    float strength; // the rise, log10 of magnitude
};

std::vector<Onset> onsetsOf(const std::vector<float>& raw) {
    const long n = static_cast<long>(raw.size());
    std::vector<float> flux(raw.size(), 0.0f);
    for (long i = 0; i < n; ++i) {
        const float now = std::log10(raw[static_cast<size_t>(i)] + kLogFloor);
        float before = std::log10(kLogFloor); // silence before the music
        for (long j = std::max(0L, i - kFluxLag); j < i; ++j)
            before = std::max(before, std::log10(raw[static_cast<size_t>(j)] + kLogFloor));
        flux[static_cast<size_t>(i)] = std::max(0.0f, now - before);
    }
    std::vector<Onset> onsets;
    for (long i = 0; i < n; ++i) {
        const float f = flux[static_cast<size_t>(i)];
        if (f < kMinRise)
            continue;
        // Audible within the rise, and the largest rise around it (the first of equals).
        float loudest = 0.0f;
        for (long j = i; j <= std::min(n - 1, i + kFluxLag); ++j)
            loudest = std::max(loudest, raw[static_cast<size_t>(j)]);
        if (loudest < kAudible)
            continue;
        bool peak = true;
        for (long j = std::max(0L, i - kPeakReach); j <= std::min(n - 1, i + kPeakReach) && peak;
             ++j)
            peak = j == i || flux[static_cast<size_t>(j)] < f ||
                   (flux[static_cast<size_t>(j)] == f && j > i);
        if (peak)
            onsets.push_back({i, f});
    }
    return onsets;
}

// The onsets among the `keep` strongest of the rank window around each, then
// thinned to one per kAccentGap, the earlier first.
std::vector<double> accentsOf(const std::vector<Onset>& onsets, int keep) {
    const long reach = std::lround(kRankWindow / 2 / kHopSeconds);
    std::vector<double> accents;
    size_t first = 0, last = 0; // onsets within reach of onset k: [first, last)
    for (size_t k = 0; k < onsets.size(); ++k) {
        while (onsets[first].reading < onsets[k].reading - reach)
            ++first;
        while (last < onsets.size() && onsets[last].reading <= onsets[k].reading + reach)
            ++last;
        int stronger = 0;
        for (size_t j = first; j < last; ++j)
            stronger += onsets[j].strength > onsets[k].strength ||
                        (onsets[j].strength == onsets[k].strength && j < k);
        if (stronger >= keep)
            continue;
        const double at = static_cast<double>(onsets[k].reading) * kHopSeconds;
        if (!accents.empty() && at - accents.back() < kAccentGap)
            continue;
        accents.push_back(at);
    }
    return accents;
}

// An accent band's values: over its level while an accent holds, under it with
// the band's own shape (against its loudest reading) elsewhere.
std::vector<float> accentValues(const std::vector<float>& raw, const std::vector<double>& accents,
                                float level) {
    const float loudest = std::max(kAudible, *std::max_element(raw.begin(), raw.end()));
    std::vector<float> values(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        values[i] = kUnderLevel * level * std::min(1.0f, raw[i] / loudest);
    const float over = std::min(1.0f, kOverLevel * level);
    for (double at : accents) {
        const long from = readingAt(at), to = readingAt(at + kAccentHold);
        for (long i = from; i < to && i < static_cast<long>(values.size()); ++i)
            values[static_cast<size_t>(i)] = over;
    }
    return values;
}

// The grain's band against its running percentile.
std::vector<float> grainValues(const std::vector<float>& raw, float level) {
    const long n = static_cast<long>(raw.size());
    const long reach = std::lround(kGrainWindow / 2 / kHopSeconds);
    // The percentile moves slowly: worked out every `stride` readings and held.
    const long stride = std::max(1L, reach / 16);
    std::vector<float> values(raw.size());
    std::vector<float> span;
    float reference = kGrainFloor;
    for (long i = 0; i < n; ++i) {
        if (i % stride == 0) {
            const long from = std::max(0L, i - reach), to = std::min(n, i + reach + 1);
            span.assign(raw.begin() + from, raw.begin() + to);
            const size_t at = static_cast<size_t>(kGrainPercentile * (span.size() - 1));
            std::nth_element(span.begin(), span.begin() + static_cast<long>(at), span.end());
            reference = std::max(kGrainFloor, span[at]);
        }
        values[static_cast<size_t>(i)] =
            std::min(1.0f, level * raw[static_cast<size_t>(i)] / reference);
    }
    return values;
}

} // namespace

AdaptiveLevels::AdaptiveLevels(const std::vector<float>& mono, double sensitivity)
    : sensitivity_(std::clamp(sensitivity, kMinSensitivity, kMaxSensitivity)) {
    if (mono.empty())
        return;
    const std::array<std::vector<float>, 3> raw = readBands(mono);
    const int keep = std::max(1, static_cast<int>(std::lround(kAccentsPer10s * sensitivity_)));
    for (int b = 0; b < 2; ++b) {
        accents_[static_cast<size_t>(b)] = accentsOf(onsetsOf(raw[static_cast<size_t>(b)]), keep);
        values_[static_cast<size_t>(b)] =
            accentValues(raw[static_cast<size_t>(b)], accents_[static_cast<size_t>(b)],
                         score::kTriggerBands[b].level);
    }
    values_[2] = grainValues(raw[2], score::kTriggerBands[2].level);
}

float AdaptiveLevels::value(int trigger, double seconds) const {
    const std::vector<float>& v = values_[static_cast<size_t>(trigger)];
    if (!(seconds >= 0.0) || v.empty())
        return 0.0f;
    const long i = readingAt(seconds);
    return i < static_cast<long>(v.size()) ? v[static_cast<size_t>(i)] : 0.0f;
}

void AdaptiveLevels::apply(double seconds, float* bands) const {
    for (int b = 0; b < 3; ++b)
        bands[score::kTriggerBands[b].band] = value(b, seconds);
}

const std::vector<double>& AdaptiveLevels::accents(int trigger) const {
    return accents_[static_cast<size_t>(trigger)];
}

} // namespace canopy
