// The score drawn offline, one frame at a time on a pinned clock: frame n at
// demo time start + n / fps exactly, its spectrum from the decoded music at
// that time (through the adaptive levels when the music module uses them; or
// from a source of the caller's), no music played. The recording
// and every benchmark that draws the score draw it through this one loop.
// Needs a current GL context with the picture's framebuffer bound, and the data
// folder as the working directory.
#pragma once

#include "driver/score/spectrum_source.h"
#include "facts/cues.h"
#include "facts/picture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace canopy {

// What an offline run draws.
struct OfflineSpan {
    double start = 0.0;              // demo seconds of frame 0
    double until = score::kEndAfter; // demo seconds; frames strictly before it
    int fps = 60;                    // frames per demo second, 1 or more
    std::uint32_t seed = 0;          // the generator's seed, as --seed
    bool safe = false;               // the photosensitivity guard (--safe)
    // The picture's pixels: the viewport each frame is drawn with, over the bound
    // framebuffer's lower-left corner. The view is the same at any size.
    int width = picture::kWidth;
    int height = picture::kHeight;
};

// Frames of a span: n = 0, 1, ... while start + n / fps < until.
long offlineFrameCount(double start, double until, int fps);

// The clock while the score loads, seconds: the live clock reads about this
// much by then, and the noise layer's first rebuild relies on it being past 0.02.
inline constexpr double kOfflineLoadClock = 1.0;

// The score started for an offline run; released with it.
class OfflineScore {
  public:
    // Starts the score at span.start with span.seed, exactly as --start and
    // --seed would (startScore): loads the resources on the first start. `music`
    // is the music's mono mix at 44100 Hz (audio_analysis.h: decodeMonoMix), kept
    // by the caller while this lives; empty for a silent spectrum. With adaptive
    // levels (music.h: setMusicLevels) it must be the whole music, which they are
    // worked out from. `spectrum` replaces it as the source of the bands when
    // given (it can follow frameTime()).
    OfflineScore(const OfflineSpan& span, const std::vector<float>& music,
                 std::shared_ptr<SpectrumSource> spectrum = nullptr);
    // Releases what the score loaded, in the context it was loaded in, and gives
    // the score back its own inputs and the clock its monotonic source.
    ~OfflineScore();
    OfflineScore(const OfflineScore&) = delete;
    OfflineScore& operator=(const OfflineScore&) = delete;

    long frames() const; // offlineFrameCount of the span
    // Draws frame n (n counting up from 0) into the bound framebuffer at the
    // span's picture size: the clock at kOfflineLoadClock + n / fps, runSchedule at
    // start + n / fps with a step of 1 / fps. Past 178 s the score ends itself
    // (`running`), as live.
    void draw(long n);
    // Runs frame n as draw does, into a viewport of one pixel: every effect moves on
    // and the generator draws as for the whole picture (the score reads nothing
    // back), at a fraction of the cost. A piece of a film runs up to its first
    // frame this way.
    void runUp(long n);
    // Demo seconds of the frame drawn last (of frame 0 before the first draw).
    double frameTime() const { return frameTime_; }

  private:
    void step(long n); // the clocks at frame n, then the schedule
    OfflineSpan span_;
    std::unique_ptr<AdaptiveLevels> levels_;   // when in use
    std::unique_ptr<DecodedSpectrum> decoded_; // under the levels
    double clock_ = kOfflineLoadClock;         // the pinned clock's reading, seconds
    double frameTime_ = 0.0;
};

} // namespace canopy
