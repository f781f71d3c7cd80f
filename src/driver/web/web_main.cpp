// The browser front end: the score in a WebGL canvas through Emscripten's GLFW,
// driven by the browser's animation frames, with the page's keys and options
// handed in through the functions below (page.js calls them). Beside live and
// record, over the score; needs the data preloaded at /data and web_audio.js.
#include "audio/audio_analysis.h"
#include "driver/score/demo_time.h"
#include "driver/score/music.h"
#include "driver/score/offline_frames.h"
#include "driver/score/schedule.h"
#include "driver/score/score.h"
#include "driver/score/score_state.h"
#include "facts/cues.h"
#include "facts/picture.h"
#include "platform/clock.h"
#include "platform/picture_lead.h"
#include "platform/web_gl/web_gl.h"
#include "sound/sound_system.h"

#include <GLFW/glfw3.h>
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The shell's clock values the score reads, as the desktop shell keeps them.
float frameStep();

namespace {

constexpr double kFrameStep = 1.0 / 60;                     // demo seconds of a frame step
constexpr double kSlowestSpeed = 0.25, kFastestSpeed = 2.0; // as the desktop's keys
// The longest the page waits for a starting AudioContext to play its first sample.
constexpr double kLongestAudioStart = 5.0; // seconds on the clock

// Whether music is set to play, heard or on its way (web_audio.js).
EM_JS(int, canopyAudioPlayingOrStarting, (),
      { return Module.canopyAudio.playingOrStarting() ? 1 : 0; });

struct WebState {
    GLFWwindow* window = nullptr;
    bool started = false;
    bool ended = false;
    double speed = 1.0;
    bool muted = false;
    bool drawOnce = false; // paused: draw the next frame once (a step, a seek)
    canopy::PictureLead lead;
    // The last second's frames, for the overlay.
    int framesThisSecond = 0;
    double secondStart = 0.0;
    double framesPerSecond = 0.0;
    double drawMs = 0.0;     // the last frame's drawing, milliseconds
    long glCalls = 0;        // the last frame's GL calls, ours
    long emulationCalls = 0; // and the layer's into the emulation's JavaScript
    long framesDrawn = 0;    // since the start, and their drawing, for averages
    double drawMsTotal = 0.0;
    // The score's wait for the sound, as the page follows it.
    bool awaiting = false;
    double awaitingAt = 0.0;
    double awaitBegan = 0.0;
    std::string status; // the overlay's readout, JSON
    // The still frame of ?still=1: the offline loop's frames, as a recording draws them.
    std::vector<float> stillMix;
    std::unique_ptr<canopy::OfflineScore> still;
};

WebState web;

float clockNow() {
    return static_cast<float>(canopy::readClock());
}

// The end of the score or Escape: the page shows its end screen.
void endShow() {
    web.ended = true;
    emscripten_cancel_main_loop();
    canopy::pauseMusic(true);
    EM_ASM({
        if (Module.onCanopyEnd)
            Module.onCanopyEnd();
    });
}

// The score waits a second on the clock for the music to be heard, then gives up
// and runs on (an output that never reports). In a browser under a heavy load
// that second can pass before the soundtrack is decoded and the AudioContext plays
// its first sample, or between two frames (the compositor waits for a software
// renderer), and the picture would run ahead of the sound from then on. While
// music is set to play the page lets the score wait on, up to kLongestAudioStart
// from the start or seek, so the demo time follows the music once heard (a context
// the browser never lets run: the picture starts silent about then).
void awaitStartingAudio() {
    canopy::ScoreState& state = canopy::scoreState;
    if (!state.awaitingMusic) {
        web.awaiting = false;
        return;
    }
    const double now = canopy::readClock();
    if (!web.awaiting || state.awaitingAt != web.awaitingAt) {
        web.awaiting = true;
        web.awaitingAt = state.awaitingAt;
        web.awaitBegan = now;
    }
    if (now - web.awaitBegan < kLongestAudioStart && canopyAudioPlayingOrStarting())
        state.awaitingSince = now;
}

void drawFrame() {
    if (web.ended)
        return;
    const double frameStart = canopy::readUnpausedClock();
    const bool paused = canopy::clockPaused();
    if (paused && !web.drawOnce)
        return; // the canvas keeps the paused picture
    web.drawOnce = false;
    awaitStartingAudio();
    canopy::followHeardMusic();
    const float t = canopy::demoTime();
    const float dt = frameStep();
    canopyWebGlCallsTaken();
    runSchedule(t, dt);
    const CanopyWebGlCalls calls = canopyWebGlCallsTaken();
    web.glCalls = calls.ours;
    web.emulationCalls = calls.emulation;
    const double drawn = canopy::readUnpausedClock();
    web.drawMs = (drawn - frameStart) * 1000.0;
    ++web.framesDrawn;
    web.drawMsTotal += web.drawMs;
    if (web.framesDrawn == 1)
        EM_ASM({
            if (Module.onCanopyFirstFrame)
                Module.onCanopyFirstFrame();
        });
    // The browser shows the canvas at the next display refresh after this returns.
    web.lead.addFrame(frameStart, drawn);
    canopy::setPictureLead(web.lead.lead());
    ++web.framesThisSecond;
    if (drawn - web.secondStart >= 1.0) {
        web.framesPerSecond = web.framesThisSecond / (drawn - web.secondStart);
        web.framesThisSecond = 0;
        web.secondStart = drawn;
    }
    if (!running)
        endShow();
}

bool openCanvas() {
    if (web.window)
        return true;
    if (!glfwInit())
        return false;
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    web.window = glfwCreateWindow(canopy::picture::kWidth, canopy::picture::kHeight, "Canopy",
                                  nullptr, nullptr);
    if (!web.window)
        return false;
    glfwMakeContextCurrent(web.window);
    return true;
}

} // namespace

float frameStep() {
    float dt = clockNow() - lastFrameTime;
    lastFrameTime = lastFrameTime + dt;
    return dt;
}

extern "C" {

// Starts the presentation at `start` demo seconds; `seeded` says whether `seed`
// was given (else the clock's seed, as the desktop's). False when no WebGL.
EMSCRIPTEN_KEEPALIVE int canopyWebStart(double start, int seeded, unsigned seed, int safe,
                                        double avOffset) {
    if (!openCanvas())
        return 0;
    canopy::setAudioVisualOffset(avOffset);
    canopy::ScoreStart begin;
    begin.time = std::clamp(start, 0.0, static_cast<double>(canopy::score::kEndAfter));
    begin.safe = safe != 0;
    begin.seed = seeded ? seed : canopy::clockSeed();
    if (!web.started) {
        canopy::startScore(begin);
        web.started = true;
    } else {
        // Play again: the same seed and guard, the resources kept.
        running = true;
        canopy::restartScore(begin.time);
        canopy::pauseMusic(false);
    }
    web.ended = false;
    web.secondStart = canopy::readUnpausedClock();
    emscripten_set_main_loop(drawFrame, 0, 0);
    return 1;
}

// Draws frames 0 to `frame` of a recording started at `start` (the offline loop,
// the decoded music's spectrum) and holds the last. False when no WebGL.
EMSCRIPTEN_KEEPALIVE int canopyWebStill(double start, unsigned seed, int safe, int frame) {
    if (!openCanvas())
        return 0;
    std::string error;
    if (!canopy::decodeMonoMix(canopy::musicFile(), web.stillMix, error))
        web.stillMix.clear();
    canopy::OfflineSpan span;
    span.start = std::clamp(start, 0.0, static_cast<double>(canopy::score::kEndAfter));
    span.seed = seed;
    span.safe = safe != 0;
    web.still = std::make_unique<canopy::OfflineScore>(span, web.stillMix);
    for (long n = 0; n <= std::max(frame, 0); ++n)
        web.still->draw(n);
    return 1;
}

// The page's keys, by the desktop's actions.
EMSCRIPTEN_KEEPALIVE void canopyWebPause() {
    if (!web.started || web.ended)
        return;
    const bool pause = !canopy::clockPaused();
    if (pause)
        canopy::pauseClock();
    else
        canopy::resumeClock();
    canopy::pauseMusic(pause);
}

EMSCRIPTEN_KEEPALIVE void canopyWebSeekBy(double seconds) {
    if (!web.started || web.ended)
        return;
    const double to = std::max(0.0, canopy::demoTime() + seconds);
    if (to > canopy::score::kEndAfter) {
        endShow();
        return;
    }
    canopy::restartScore(to);
    web.drawOnce = true;
}

EMSCRIPTEN_KEEPALIVE void canopyWebStep(int forward) {
    if (!web.started || web.ended)
        return;
    if (!canopy::clockPaused()) {
        canopy::pauseClock();
        canopy::pauseMusic(true);
    }
    if (forward) {
        canopy::stepClock(kFrameStep);
    } else {
        canopy::restartScore(std::max(0.0, canopy::demoTime() - kFrameStep));
        lastFrameTime = static_cast<float>(canopy::readClock() - kFrameStep);
    }
    web.drawOnce = true;
}

EMSCRIPTEN_KEEPALIVE void canopyWebSpeedTimes(double factor) {
    if (!web.started || web.ended)
        return;
    const double speed = std::clamp(web.speed * factor, kSlowestSpeed, kFastestSpeed);
    if (speed == web.speed)
        return;
    web.speed = speed;
    canopy::setClockRate(speed);
    const double now = canopy::demoTime();
    canopy::setMusicSpeed(speed, now);
    if (speed == 1.0)
        canopy::awaitHeardMusic(now);
}

EMSCRIPTEN_KEEPALIVE void canopyWebMute() {
    web.muted = !web.muted;
    canopy::muteMusic(web.muted);
}

// Escape: the end screen, as at the score's end.
EMSCRIPTEN_KEEPALIVE void canopyWebQuit() {
    if (web.started && !web.ended)
        endShow();
}

// The overlay's readout as JSON, valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* canopyWebStatus() {
    static const char* const kLayerNames[] = {"beams and sprites", "disc 1", "disc 2", "shadow 1",
                                              "shadow 2",          "trees",  "grain",  "flash",
                                              "fade to white",     "credits"};
    const float t = web.started ? canopy::demoTime() : 0.0f;
    std::string layers;
    if (web.started)
        for (const canopy::DrawnLayer& layer : canopy::drawnLayers(t)) {
            if (!layers.empty())
                layers += ",";
            layers += "\"";
            layers += kLayerNames[static_cast<int>(layer.layer)];
            layers += "\"";
        }
    // The frame's bands, summed: nonzero while the analyser hears music.
    double energy = 0.0;
    if (spectrum)
        for (int k = 0; k < canopy::kSpectrumBands; ++k)
            energy += spectrum[k];
    char text[800];
    std::snprintf(
        text, sizeof text,
        "{\"time\":%.3f,\"seed\":%u,\"safe\":%s,\"paused\":%s,\"speed\":%.2f,"
        "\"muted\":%s,\"fps\":%.1f,\"drawMs\":%.2f,\"glCalls\":%ld,\"emulationCalls\":%ld,"
        "\"framesDrawn\":%ld,\"drawMsTotal\":%.3f,\"heard\":%.3f,"
        "\"lead\":%.4f,\"energy\":%.4f,\"ended\":%s,\"sound\":\"",
        t, canopy::scoreState.start.seed, canopy::scoreState.start.safe ? "true" : "false",
        canopy::clockPaused() ? "true" : "false", web.speed, web.muted ? "true" : "false",
        web.framesPerSecond, web.drawMs, web.glCalls, web.emulationCalls, web.framesDrawn,
        web.drawMsTotal, canopy::musicHeardSeconds(), canopy::pictureLead(), energy,
        web.ended ? "true" : "false");
    web.status = text;
    web.status += canopy::musicOutput() + "\",\"layers\":[" + layers + "]}";
    return web.status.c_str();
}

} // extern "C"

int main() {
    // The page starts the show when the viewer chooses; the runtime stays up.
    emscripten_exit_with_live_runtime();
    return 0;
}
