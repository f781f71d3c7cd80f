// The overlay's readout: the score's time, marks, bands and drawn layers, the
// transport, the music's output and the noted frame times, as plain data.
// Needs no GL.
#include "driver/live/overlay_readout.h"

#include "audio/audio_analysis.h"
#include "facts/cues.h"

#include "driver/live/live_state.h"
#include "driver/live/reload.h"
#include "driver/live/transport.h"
#include "driver/score/music.h"
#include "driver/score/schedule.h"
#include "driver/score/score_state.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace canopy {

namespace {

using namespace canopy::score;

canopy::OverlayState& overlay = canopy::live.overlay;

std::string formatMinutes(float t) {
    long seconds = std::lround(std::max(0.0f, t));
    char s[32];
    std::snprintf(s, sizeof s, "%02ld:%02ld", seconds / 60, seconds % 60);
    return s;
}

std::string formatNumber(const char* format, double value) {
    char s[64];
    std::snprintf(s, sizeof s, format, value);
    return s;
}

struct ScoreMark {
    float at; // demo seconds
    const char* name;
};

// The score's next mark at demo time t, or null past the end. Each section
// begins just after its time, so a frame exactly on a mark still has it ahead.
const ScoreMark* markAfter(float t) {
    static const ScoreMark marks[] = {{kCirclesFrom, "discs"},
                                      {kFadeFrom, "fade"},
                                      {kCreditsFrom, "credits"},
                                      {kEndAfter, "end"}};
    for (const ScoreMark& m : marks)
        if (t <= m.at)
            return &m;
    return nullptr;
}

// The names the README gives the layers.
std::string layerName(const DrawnLayer& layer) {
    switch (layer.layer) {
    case ScoreLayer::BeamsAndSprites:
        return layer.gliding ? "beams and sprites (gliding)" : "beams and sprites";
    case ScoreLayer::Disc1:
        return "disc 1";
    case ScoreLayer::Disc2:
        return "disc 2";
    case ScoreLayer::Shadow1:
        return "shadow 1";
    case ScoreLayer::Shadow2:
        return "shadow 2";
    case ScoreLayer::Trees:
        return "trees";
    case ScoreLayer::Grain:
        return "grain";
    case ScoreLayer::Flash:
        return "flash";
    case ScoreLayer::FadeToWhite:
        return "fade to white";
    case ScoreLayer::Credits:
        return "credits";
    }
    return "?";
}

} // namespace

void showKeyList(bool shown) {
    overlay.keyList = shown;
}

bool keyListShown() {
    return overlay.keyList;
}

void setOverlayStatus(const std::string& line) {
    overlay.status = line;
}

void noteFrameTime(double seconds) {
    if (!overlay.frameStarts.empty() && seconds < overlay.frameStarts.back())
        overlay.frameStarts.clear(); // a clock set back (a test): start the record over
    overlay.frameStarts.push_back(seconds);
    // One older than the window, so the oldest frame inside it has a length.
    while (overlay.frameStarts.size() > 2 && seconds - overlay.frameStarts[1] > kOverlayFrameWindow)
        overlay.frameStarts.pop_front();
}

std::string formatDemoTime(float t) {
    long centis = std::lround(std::max(0.0, static_cast<double>(t)) * 100.0);
    char s[32];
    std::snprintf(s, sizeof s, "%02ld:%02ld.%02ld", centis / 6000, centis / 100 % 60, centis % 100);
    return s;
}

const char* sectionAt(float t) {
    if (t > kCreditsFrom)
        return "credits";
    if (t > kFadeFrom)
        return "fade";
    return "main sequence";
}

std::string nextMarkAt(float t) {
    const ScoreMark* m = markAfter(t);
    return m ? std::string(m->name) + formatNumber(" in %.1f s", m->at - t) : "";
}

std::string bandFrequencyText(int band) {
    double hz = static_cast<double>(band) * kAnalysisRate / kSpectrumWindow;
    if (hz >= 1000.0)
        return formatNumber("%.1f kHz", hz / 1000.0);
    return formatNumber("%.0f Hz", hz);
}

std::string levelsText(LevelsMode mode, double sensitivity) {
    if (mode == LevelsMode::Fixed)
        return "levels fixed";
    // Two decimals less a trailing zero: "1.0", "0.25", "2.5".
    std::string number = formatNumber("%.2f", sensitivity);
    if (number.back() == '0')
        number.pop_back();
    return "levels adaptive \xD7" + number; // the sign of times, in the font's Latin-1
}

OverlayReadout readOverlay(float t) {
    OverlayReadout r;
    r.time = formatDemoTime(t);
    r.total = formatMinutes(kEndAfter);
    r.section = sectionAt(t);
    r.paused = demoPaused();
    const TransportState& transport = canopy::live.transport;
    r.nextMark = nextMarkAt(t);
    if (transport.looping) {
        r.loop = "loop " + formatDemoTime(static_cast<float>(transport.loopFrom)) + "-" +
                 formatDemoTime(static_cast<float>(transport.loopTo));
        // The loop turns back before the score's next mark comes.
        float back = static_cast<float>(transport.loopTo) - t;
        const ScoreMark* mark = markAfter(t);
        if (back >= 0 && (!mark || back < mark->at - t))
            r.nextMark = formatNumber("loop back in %.1f s", back);
    }
    r.speed = transport.speed;
    r.muted = transport.muted;
    r.seed = canopy::scoreState.start.seed;
    r.sound = musicOutput();
    r.levels = levelsText(canopy::scoreState.music.levels, canopy::scoreState.music.sensitivity);
    // The last reload, or the last file that failed to load, with its age.
    const std::string reload = reloadStatusText(canopy::readUnpausedClock());
    r.status = reload.empty() ? overlay.status : reload;
    r.keyList = overlay.keyList;
    r.framesPerSecond = 0;
    if (overlay.frameStarts.size() >= 2) {
        double newest = overlay.frameStarts.back();
        double span = newest - overlay.frameStarts.front();
        if (span > 0)
            r.framesPerSecond = static_cast<float>((overlay.frameStarts.size() - 1) / span);
        for (size_t i = 1; i < overlay.frameStarts.size(); ++i) {
            r.frameMs.push_back(
                static_cast<float>((overlay.frameStarts[i] - overlay.frameStarts[i - 1]) * 1000));
            r.frameAge.push_back(static_cast<float>(newest - overlay.frameStarts[i]));
        }
    }
    for (int i = 0; i < 3; ++i) {
        const TriggerBand& b = kTriggerBands[i];
        float v = spectrum ? spectrum[b.band] : 0.0f;
        float hz = static_cast<float>(b.band) * kAnalysisRate / kSpectrumWindow;
        r.bands[i] = {b.band, hz, b.level, v, v > b.level};
    }
    for (const DrawnLayer& layer : drawnLayers(t))
        r.effects.push_back(layerName(layer));
    return r;
}

} // namespace canopy
