// The overlay (F1, or --overlay from the start): what is on screen and why, over
// the window's top-left corner. The demo time against the score's length, the
// section, PAUSED, the next mark of the score, loop, speed and mute when they
// apply, the seed, where the sound goes and its latency; the frame rate with a
// graph of the last 2 s of frame times and labelled 60 and 30 fps guides; the
// three trigger bands as labelled bars with their values and labelled
// thresholds (lit on the frames they fire); the effects drawn, by the names the
// README uses; a line of news (a reload) when there is one; one line of key
// help, or with `?` the full key list.
//
// It is drawn on the window at the window's own resolution, after the picture is
// scaled into it, with the presentation's bitmap font at a whole multiple of its
// own cell size (never smaller), so it stays sharp and readable in any window;
// a small window shows what fits, the key help always. Every GL state it touches
// is restored, and it draws nothing outside its panel. Without a usable font it
// draws the bars and the graph only, after one line saying why.
//
// What it shows is read into plain data (readOverlay) and laid out into window
// pixels (layOutOverlay), so both are tested without GL. Needs a current GL
// context for drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace canopy {

struct PictureBox;

void showOverlay(bool shown);
bool overlayShown();

// The full key list in place of the readout's body (`?`).
void showKeyList(bool shown);
bool keyListShown();

// A line of news under the readout (the last reload), "" for none.
void setOverlayStatus(const std::string& line);

// Notes that a frame began at `seconds` of wall-clock time
// (canopy::readUnpausedClock: pauses included); the overlay keeps the last 2 s
// of them.
void noteFrameTime(double seconds);

struct OverlayBand {
    int band;        // spectrum band
    float frequency; // its centre, Hz
    float level;     // its threshold, magnitude
    float value;     // its magnitude this frame (0 without a spectrum)
    bool lit;        // value > level: it fired this frame
};

struct OverlayReadout {
    std::string time;                 // demo time, "mm:ss.cc"
    std::string total;                // the score's length, "mm:ss"
    const char* section;              // "main sequence", "fade" or "credits"
    bool paused;                      // the demo clock stands still
    std::string nextMark;             // "fade in 12.3 s", "loop back in 2.0 s"; "" after the end
    std::string loop;                 // "loop 01:00.00-01:20.00", "" without --loop
    double speed;                     // playback speed, 1 is real time
    bool muted;                       // the sound is silenced
    std::uint32_t seed;               // the run's seed
    std::string sound;                // where the sound goes: "pulse, latency 42 ms", "silent"
    float framesPerSecond;            // over the last 2 s, 0 before two frames
    std::vector<float> frameMs;       // frame times of the last 2 s, oldest first (ms)
    std::vector<float> frameAge;      // seconds before the newest frame, the same order
    OverlayBand bands[3];             // the trigger bands in score order
    std::vector<std::string> effects; // the effects drawn, by name, back to front
    std::string status;               // a line of news, "" for none
    bool keyList;                     // the full key list instead of the body
};

// What the overlay shows at demo time t, from the score's state and the noted frames.
OverlayReadout readOverlay(float t);

// "mm:ss.cc" for t seconds (negative reads as 0).
std::string formatDemoTime(float t);

// The score's section at demo time t, with the score's exclusive bounds.
const char* sectionAt(float t);

// The next mark of the score after demo time t ("discs in 4.6 s", "fade in
// 12.3 s", "credits in 5.0 s", "end in 10.0 s"), "" past the end.
std::string nextMarkAt(float t);

// "2.9 kHz" or "861 Hz": the centre of spectrum band `band`.
std::string bandFrequencyText(int band);

// [SECTION] Layout: window pixels, origin at the top-left corner, y down.

// What the layout needs of the font: the size of a glyph cell and the advances.
struct OverlayFont {
    int cell = 0;                // pixels of one glyph cell of the font's picture; 0: no font
    const int* widths = nullptr; // 256 advances, 1/32 of a cell
};

struct OverlayRect {
    float x, y, width, height;
};

enum class OverlayInk { Text, Dim, Notice, Level };

struct OverlayText {
    float x, y; // top-left corner of the first glyph cell
    std::string text;
    OverlayInk ink;
};

struct OverlayBar {
    int band;          // index into the readout's bands
    OverlayRect track; // the whole bar
    float fill;        // 0..1 of the track, from the left
    float levelX;      // left edge of the threshold line
    bool lit;
};

struct OverlayGraph {
    bool shown = false;
    OverlayRect box;
    float guide60Y = 0, guide30Y = 0; // top edges of the 60 and 30 fps guide lines
};

struct OverlayLayout {
    int scale = 1;                    // glyph cells are drawn this many times their own size
    float glyphHeight = 0;            // pixels: the cell times the scale
    OverlayRect panel;                // nothing is drawn outside it
    std::vector<OverlayRect> grounds; // dark strips under each row
    std::vector<OverlayText> texts;   // empty without a font
    std::vector<OverlayBar> bars;
    OverlayGraph graph;
    int rowsLeftOut = 0; // rows that did not fit the window
};

// The whole multiple of the font's cell the text is drawn at in a window
// `windowHeight` pixels high: 1 up to about 30 lines of it, more above.
int overlayScale(int windowHeight, int cell);

// Width in pixels of `text` at `scale`.
float overlayTextWidth(const std::string& text, const OverlayFont& font, int scale);

// Where everything goes in a window of that size. Rows that do not fit the
// window's height are left out, the least needed first (the graph, the effects,
// the seed and sound, the bands from the last); the time and the key help stay.
OverlayLayout layOutOverlay(const OverlayReadout& readout, const OverlayFont& font, int windowWidth,
                            int windowHeight);

inline constexpr float kOverlayFullScale = 0.5f;    // magnitude at a full bar
inline constexpr float kOverlayGraphFullMs = 50.0f; // frame time at the top of the graph

// Draws the readout over `window`, the framebuffer's rectangle (the viewport).
void drawOverlay(const OverlayReadout& readout, const PictureBox& window);

} // namespace canopy
