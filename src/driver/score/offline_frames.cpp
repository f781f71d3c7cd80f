// The one offline frame loop: the score started on a pinned clock with the
// decoded music's spectrum and no sound, then drawn frame by frame.
#include "driver/score/offline_frames.h"

#include "driver/score/schedule.h"
#include "driver/score/score.h"
#include "platform/clock.h"

#include <GL/gl.h>

#include <cmath>
#include <utility>

namespace canopy {

long offlineFrameCount(double start, double until, int fps) {
    if (fps <= 0 || !(until > start))
        return 0;
    long n = static_cast<long>(std::ceil((until - start) * fps));
    while (n > 0 && start + static_cast<double>(n - 1) / fps >= until)
        --n;
    while (start + static_cast<double>(n) / fps < until)
        ++n;
    return n;
}

OfflineScore::OfflineScore(const OfflineSpan& span, const std::vector<float>& music,
                           std::shared_ptr<SpectrumSource> spectrum)
    : span_(span), frameTime_(span.start) {
    ScoreStart start;
    start.time = span.start;
    start.seed = span.seed;
    start.safe = span.safe;
    auto frameTime = [this] { return frameTime_; };
    if (spectrum) {
        start.inputs.spectrum = std::move(spectrum);
    } else if (scoreState.music.levels == LevelsMode::Adaptive && !music.empty()) {
        levels_ = std::make_unique<AdaptiveLevels>(music, scoreState.music.sensitivity);
        decoded_ = std::make_unique<DecodedSpectrum>(music, frameTime);
        start.inputs.spectrum = std::make_shared<LevelledSpectrum>(*decoded_, *levels_, frameTime);
    } else {
        start.inputs.spectrum = std::make_shared<DecodedSpectrum>(music, frameTime);
    }
    start.inputs.startMusic = [](const char*) { return false; };
    start.inputs.clock = [this] { return clock_; };
    glViewport(0, 0, span_.width, span_.height);
    startScore(start);
}

OfflineScore::~OfflineScore() {
    releaseDemo();
    // The inputs read this object: none outlives it.
    scoreState.start.inputs = {};
    useSteadyClock();
}

long OfflineScore::frames() const {
    return offlineFrameCount(span_.start, span_.until, span_.fps);
}

void OfflineScore::draw(long n) {
    glViewport(0, 0, span_.width, span_.height);
    step(n);
}

void OfflineScore::runUp(long n) {
    // The scissor keeps the schedule's clears to the one pixel too; nothing in
    // the score touches it, so the state after the run-up is the whole film's.
    glViewport(0, 0, 1, 1);
    glScissor(0, 0, 1, 1);
    glEnable(GL_SCISSOR_TEST);
    step(n);
    glDisable(GL_SCISSOR_TEST);
}

void OfflineScore::step(long n) {
    const double offset = static_cast<double>(n) / span_.fps; // seconds since frame 0
    frameTime_ = span_.start + offset;
    clock_ = kOfflineLoadClock + offset;
    runSchedule(static_cast<float>(frameTime_), static_cast<float>(1.0 / span_.fps));
}

} // namespace canopy
