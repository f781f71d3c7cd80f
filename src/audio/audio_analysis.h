// Offline access to the analyser that the sound layer runs live: decode a whole
// MP3 to the mono mix at 44100 Hz, and take the spectrum at any sample position.
// Used by the inspection tool and the asset generator's tuning report.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace canopy {

constexpr int kSpectrumBands = 512;   // band k centred on k * 44100 / 1024 Hz
constexpr int kSpectrumWindow = 1024; // samples of mono mix per analysis
constexpr int kAnalysisRate = 44100;  // Hz

// The spectrum of samples[0..1023] (the mono mix): Hann window, scaled so a
// full-scale sine at a band's centre reads 1.0 in that band, clamped to 0..1.
void analyseWindow(const float* samples, float* bands);

// The mono mix the analyser hears: the average of the channels of `count`
// interleaved frames, written to mono[0..count-1].
void mixToMono(const float* frames, long count, int channels, float* mono);

// Decodes the file gaplessly to the mono mix (average of the channels),
// resampled to 44100 Hz when the file has another rate: the whole file, or when
// `maxSamples` is not negative, at least its first `maxSamples` samples (the
// samples given are those of the whole decode). False with a one-line reason in
// `error` when the file cannot be decoded.
bool decodeMonoMix(const std::string& path, std::vector<float>& mono, std::string& error,
                   long maxSamples = -1);

// The same mono mix of the whole file, handed to `take` piece by piece in order
// (the samples of decodeMonoMix, never all held at once): memory stays that of a
// few thousand samples whatever the music's length. False with the reason in
// `error` as decodeMonoMix gives it.
bool streamMonoMix(const std::string& path,
                   const std::function<void(const float* samples, size_t count)>& take,
                   std::string& error);

// The spectrum the live analyser gives when the audible playhead is at sample
// `playhead` of `mono`: the 1024 samples ending there (zeros before the start).
// At or past the end of the music the spectrum is all zeros.
void spectrumAt(const std::vector<float>& mono, long playhead, float* bands);

} // namespace canopy
