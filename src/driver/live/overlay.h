// The overlay (F1, or --overlay from the start), drawn over the finished frame in
// the top-left corner of the picture with the presentation's bitmap font
// (demoFont): demo time and section, PAUSED, the frame rate with a graph of the
// last 2 s of frame times, the three trigger bands as bars with their threshold
// lines (lit on the frames they fire), and the active effects. Every GL state it
// touches is restored, and it draws nothing outside overlayPanel(). Without a
// usable font it draws the bars and the graph only, after one line saying why.
//
// What it shows is read into plain data (readOverlay) and laid out by constants
// (overlayPanel, overlayBandBar), so both are tested without GL.
// Needs a current GL context for drawing.
#pragma once

#include <string>
#include <vector>

namespace canopy {

struct Viewport;

void showOverlay(bool shown);
bool overlayShown();

// Notes that a frame began at `seconds` of wall-clock time (canopy::readWallClock:
// pauses included); the overlay keeps the last 2 s of them.
void noteFrameTime(double seconds);

// A rectangle in picture pixels of the 800 x 600 picture, origin lower-left.
struct OverlayRect {
    float x, y, width, height;
};

struct OverlayBand {
    int band;    // spectrum band
    float level; // its threshold, magnitude
    float value; // its magnitude this frame (0 without a spectrum)
    bool lit;    // value > level: it fired this frame
};

struct OverlayReadout {
    std::string time;            // demo time, "mm:ss.cc"
    const char* section;         // "main sequence", "fade" or "credits"
    bool paused;                 // the demo clock stands still
    float framesPerSecond;       // over the last 2 s, 0 before two frames
    std::vector<float> frameMs;  // frame times of the last 2 s, oldest first (ms)
    std::vector<float> frameAge; // seconds before the newest frame, the same order
    OverlayBand bands[3];        // the trigger bands in score order
    std::string effects;         // the active effects, by name, space separated
};

// What the overlay shows at demo time t, from the score's state and the noted frames.
OverlayReadout readOverlay(float t);

// "mm:ss.cc" for t seconds (negative reads as 0).
std::string formatDemoTime(float t);

// The score's section at demo time t, with the score's exclusive bounds.
const char* sectionAt(float t);

// The whole panel: nothing is drawn outside it.
OverlayRect overlayPanel();
// Trigger band i's bar: the full track; the bar fills it from the left in
// proportion to the magnitude, 0 to kOverlayFullScale.
OverlayRect overlayBandBar(int i);
inline constexpr float kOverlayFullScale = 0.5f; // magnitude at a full bar

// Draws the readout over the picture `box` (framebuffer pixels).
void drawOverlay(const OverlayReadout& readout, const Viewport& box);

} // namespace canopy
