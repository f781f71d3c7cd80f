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
constexpr float kGrainUnder = 0.3f; // between accents the grain band reads at most this many levels
constexpr double kGrainWindow = 6.0;      // s around a moment the grain's reference spans
constexpr double kGrainPercentile = 0.85; // of the envelope in that span: its reference
constexpr double kGrainRelease = 1.0;     // s the envelope takes to fall to a third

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
// thinned to one per `gap` seconds, the earlier first.
std::vector<double> accentsOf(const std::vector<Onset>& onsets, int keep, double gap) {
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
        if (!accents.empty() && at - accents.back() < gap)
            continue;
        accents.push_back(at);
    }
    return accents;
}

// Over the level while an accent holds, for `hold` seconds from each.
void markAccents(std::vector<float>& values, const std::vector<double>& accents, double hold,
                 float level) {
    const float over = std::min(1.0f, kOverLevel * level);
    for (double at : accents) {
        const long from = readingAt(at), to = readingAt(at + hold);
        for (long i = from; i < to && i < static_cast<long>(values.size()); ++i)
            values[static_cast<size_t>(i)] = over;
    }
}

// An accent band between its accents: the band's own shape against its loudest reading.
std::vector<float> accentUnder(const std::vector<float>& raw, float level) {
    const float loudest = std::max(kAudible, *std::max_element(raw.begin(), raw.end()));
    std::vector<float> values(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        values[i] = kUnderLevel * level * std::min(1.0f, raw[i] / loudest);
    return values;
}

// The grain band between its accents: its envelope (up at once, down slowly)
// against a running percentile of the envelope, so that loud stretches give
// more grain than quiet ones and no single hit makes it flicker.
std::vector<float> grainUnder(const std::vector<float>& raw, float level) {
    const long n = static_cast<long>(raw.size());
    std::vector<float> envelope(raw.size());
    const float fall = static_cast<float>(std::exp(-kHopSeconds * std::log(3.0) / kGrainRelease));
    float e = 0.0f;
    for (long i = 0; i < n; ++i) {
        e = std::max(raw[static_cast<size_t>(i)], e * fall);
        envelope[static_cast<size_t>(i)] = e;
    }
    const long reach = std::lround(kGrainWindow / 2 / kHopSeconds);
    // The percentile moves slowly: worked out every `stride` readings and held.
    const long stride = std::max(1L, reach / 16);
    std::vector<float> values(raw.size());
    std::vector<float> span;
    float reference = kGrainFloor;
    for (long i = 0; i < n; ++i) {
        if (i % stride == 0) {
            const long from = std::max(0L, i - reach), to = std::min(n, i + reach + 1);
            span.assign(envelope.begin() + from, envelope.begin() + to);
            const size_t at = static_cast<size_t>(kGrainPercentile * (span.size() - 1));
            std::nth_element(span.begin(), span.begin() + static_cast<long>(at), span.end());
            reference = std::max(kGrainFloor, span[at]);
        }
        values[static_cast<size_t>(i)] =
            kGrainUnder * level * std::min(1.0f, envelope[static_cast<size_t>(i)] / reference);
    }
    return values;
}

} // namespace

AdaptiveLevels::AdaptiveLevels(const std::vector<float>& mono, double sensitivity)
    : AdaptiveLevels(mono.empty() ? Readings{} : readBands(mono), sensitivity) {}

AdaptiveLevels::AdaptiveLevels(const Readings& raw, double sensitivity)
    : sensitivity_(std::clamp(sensitivity, kMinSensitivity, kMaxSensitivity)) {
    if (raw[0].empty())
        return;
    for (size_t b = 0; b < 3; ++b) {
        const AccentRule& rule = kAccentRules[b];
        const float level = score::kTriggerBands[b].level;
        const int keep = std::max(1, static_cast<int>(std::lround(rule.per10s * sensitivity_)));
        accents_[b] = accentsOf(onsetsOf(raw[b]), keep, rule.gap);
        values_[b] = b == 2 ? grainUnder(raw[b], level) : accentUnder(raw[b], level);
        markAccents(values_[b], accents_[b], rule.hold, level);
    }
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
