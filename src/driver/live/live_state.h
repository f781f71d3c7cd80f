// The live program's state in one place: the window and the picture, the keys,
// pause and loop, the overlay, screenshots, the paused still, and what the frame
// loop was handed. One struct, one reset (resetLiveState); each module keeps
// its part here instead of in statics of its own. Main thread only.
#pragma once

#include "driver/live/display_options.h"
#include "driver/score/score_snapshot.h"
#include "driver/score/spectrum_source.h"
#include "facts/cues.h"
#include "graphics/text_face.h"
#include "platform/file_watch.h"
#include "platform/picture_lead.h"

#include <GL/gl.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct GLFWmonitor;
struct GLFWwindow;

namespace canopy {

// What the frame loop takes from outside, handed over once by initDemo. An
// empty member means the presentation's own.
struct ShellSeams {
    // True when the presentation should end after this frame. Default: Escape
    // pressed since the last start, or held.
    std::function<bool()> escapePressed;
    // Draws the frame at demo time t with step dt (seconds). Default: runSchedule.
    std::function<void(float t, float dt)> frame;
};

struct DisplayState {
    GLFWwindow* window = nullptr;
    GLFWmonitor* monitor = nullptr;
    DisplayOptions chosen;
    int windowX = 0, windowY = 0; // where the window goes when full screen ends
    GLuint picture = 0;           // framebuffer object of the picture
    GLuint colour = 0;            // its renderbuffers
    GLuint depth = 0;
    PictureSize pictureSize = {kPictureWidth, kPictureHeight}; // what they hold
    PictureBox pictureBox = {0, 0, kPictureWidth,
                             kPictureHeight}; // where presentPicture last drew the picture
    int swapInterval = 0;                     // refreshes each swap waits for, as last asked
};

struct KeyState {
    bool escapeSeen = false;
    std::vector<int> pressed;    // rows of the key table, in the order they arrived
    double lastClick = -1.0;     // wall-clock seconds of the last left click, for double-clicks
    double cursorMoved = -1.0e9; // wall-clock seconds of the last mouse move
};

struct TransportState {
    double until = canopy::score::kEndAfter; // demo seconds: past it the presentation ends
    bool looping = false;
    double loopFrom = 0.0; // demo seconds
    double loopTo = 0.0;   // demo seconds
    double speed = 1.0;    // playback speed: 1 is real time, 0.25..2
    bool muted = false;    // the sound is silenced; the spectrum still reads the music
};

struct OverlayState {
    bool visible = false;
    bool keyList = false;           // the full key list instead of the readout's body
    std::string status;             // one line of news (a reload), empty for none
    std::deque<double> frameStarts; // wall-clock seconds, oldest first
    bool fontChecked = false;       // the text face was looked at (and any problem said once)
    bool fontUsable = false;
};

struct ShotState {
    bool requested = false;       // F12: the picture, without the overlay
    bool windowRequested = false; // Shift+F12: the window as shown, overlay included
    std::string shotsFolder;      // absolute
    std::string dataFolder;       // absolute; nothing is written into it
};

struct StillState {
    GLuint texture = 0; // kept for the next still
    int width = 0;      // pixels
    int height = 0;     // pixels
    bool kept = false;  // a still is held and not dropped since
    // The paused moment, to draw it again after a reload: the score's state before
    // its frame, the frame's demo time and step (seconds) and its spectrum.
    std::optional<ScoreSnapshot> moment;
    float momentTime = 0.0f, momentStep = 0.0f;
    GLfloat momentClearColour[4] = {}; // the credits change it from one frame to the next
    FixedSpectrum momentSpectrum;      // silent: the frame had none
    // The moment's bands in place of the score's source while it is drawn again.
    std::unique_ptr<ScopedSpectrum> replay;
};

class ReloadWorker; // reload.cpp

struct ReloadState {
    std::unique_ptr<FileWatch> watch; // --watch; null when not watching
    QuietFiles quiet;
    std::shared_ptr<ReloadWorker> worker;        // the reading thread, from the first file asked
    std::map<std::string, std::string> failures; // file -> its last failure's lines, said
    bool fullRequested = false;                  // F5 since the last frame
    std::string lastFile;                        // the last file read again, or that failed to load
    bool lastFailed = false;
    double lastWallTime = 0.0; // readUnpausedClock seconds of that
};

// The small line that says where a seek, a step, a speed change or a mute
// landed, while the overlay is off.
struct NoticeState {
    double shownAt = -1.0e9; // wall-clock seconds when it was asked for
    std::string fixedText;   // a line of its own ("safe mode"), or "" for the time line
};

// What the last drawn frame showed, for resting while paused (paused_rest.h).
struct RestState {
    bool refreshAsked = false;             // the window system lost the window's contents
    int shownWidth = -1, shownHeight = -1; // the window's framebuffer at the last frame
    double shownAt = -1.0e9;               // wall-clock seconds of the last frame
    bool noticeShown = false;              // the notice was due at the last frame
    long long framesShown = 0;             // frames drawn since the start
};

// The text face of what is drawn over the window (window_painter.h), by size.
struct TextFaceState {
    bool looked = false;                            // fontconfig was asked
    std::string file;                               // the face's file; empty when there is none
    std::string problem;                            // why not, in one line
    std::map<int, std::unique_ptr<TextFace>> sizes; // by em in pixels; GL textures
};

struct LiveState {
    ShellSeams seams;
    std::string lastGlfwError;
    DisplayState display;
    KeyState keys;
    TransportState transport;
    OverlayState overlay;
    ShotState shots;
    StillState still;
    PictureLead pictureLead; // from the frames' own times; handed to the analyser each frame
    NoticeState notice;
    ReloadState reload;
    RestState rest;
    TextFaceState faces;
};

extern LiveState live;

// Everything of the live program back as before the first initDemo (tests run
// the shell more than once in one process), the title's counter too. GL objects
// must have been released.
void resetLiveState();

} // namespace canopy

// The title's counter, as the design names it.
extern int frameCount;      // frames since the title was last set
extern float lastTitleTime; // clock (s) at the last title update
