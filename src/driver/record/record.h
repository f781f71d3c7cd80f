// Recording the presentation to a file with no window and no sound device: the
// score's offline frames (driver/score/offline_frames.h: frame n at demo time
// start + n / fps exactly, each frame's spectrum from the decoded soundtrack)
// drawn into the offscreen framebuffer, and the frames and the soundtrack's span
// handed to the writer. Needs EGL (graphics/offscreen.h) and the data folder as the working
// directory.
#pragma once

#include "facts/cues.h"
#include "facts/picture.h"
#include "media/recording_writer.h"

#include <cstdint>
#include <string>

namespace canopy {

class OffscreenContext;

struct RecordOptions {
    std::string file;   // output: .mp4, .mkv or a PNG pattern; "" draws without output
    int fps = 60;       // frames per second, 1..240
    double start = 0.0; // demo seconds of frame 0
    double until = canopy::score::kEndAfter; // demo seconds; frames strictly before it
    bool seeded = false;                     // seed given; otherwise taken from the clock
    std::uint32_t seed = 0;
    bool safe = false;                   // the photosensitivity guard (--safe)
    int width = canopy::picture::kWidth; // pixels of the written picture (--size)
    int height = canopy::picture::kHeight;
    // The score is drawn at the largest 4:3 box inside width x height; with
    // scaleUp (--scale-up) at 800 x 600, then scaled into that box with Lanczos.
    bool scaleUp = false;
    int crf = 18; // libx264 quality, 0..51
    // x264's preset (--preset), the fastest unless told.
    std::string preset = canopy::kH264Presets[0];
    bool overwrite = false; // replace an existing file
    bool quiet = false;     // only errors on standard error
    // Piece `part` of `parts` (1-based; 0 of 0 for the whole film): the film's
    // frames partFrames() gives, drawn exactly as the whole recording draws them.
    // Needs `seeded`, so every piece draws the same film.
    int part = 0, parts = 0;
};

// The frames [first, last) of piece `part` of `parts` of a film of `frames`
// frames: pieces as even as whole frames allow, in order, together all of them.
struct FrameRange {
    long first = 0, last = 0;
};
FrameRange partFrames(long frames, int part, int parts);

// Exit statuses of a recording.
constexpr int kRecordDone = 0;
constexpr int kRecordFailed = 1;       // the encoder or the disk failed; nothing left behind
constexpr int kRecordBadInput = 2;     // refused before anything was drawn
constexpr int kRecordSignalBase = 128; // + the signal that ended it early (130: Ctrl-C)

// --size, of a recording or of the window: pixels (or screen coordinates).
constexpr int kMinSizeWidth = 160, kMinSizeHeight = 120;
constexpr int kMaxSizeWidth = 7680, kMaxSizeHeight = 4320;
inline bool sizeInRange(int width, int height) {
    return width >= kMinSizeWidth && height >= kMinSizeHeight && width <= kMaxSizeWidth &&
           height <= kMaxSizeHeight;
}

// The picture a recording draws: the largest 4:3 box of its frames (even sizes
// for a movie), or the design's 800 x 600 under scaleUp. A PNG sequence keeps
// the size as given, as its frames do.
PictureSize recordedPicture(const RecordOptions& options);

// Refuses a picture past what the renderer draws (graphics/offscreen.h:
// pictureLimit): kRecordBadInput after one line naming --size and the limit, else 0.
int checkPictureFits(const RecordOptions& options, PictureSize picture, int maxWidth,
                     int maxHeight);

// Checks everything that can be checked before drawing: the ranges, the file name,
// the folder, and an existing file without `overwrite`. 0, or kRecordBadInput after
// one line on standard error. `file` is taken relative to the working directory.
int checkRecordOptions(const RecordOptions& options);

struct RecordResult {
    int status = kRecordFailed;
    long frames = 0;           // frames drawn (and written, with an output)
    std::uint32_t seed = 0;    // the seed used
    double frameSeconds = 0.0; // wall time of the frame loop and the writer's finish
    double wallSeconds = 0.0;  // wall time of the whole recording
    std::uintmax_t bytes = 0;  // size of what was written: the movie, or all its PNGs
    bool stoppedEarly = false; // ended by SIGINT or SIGTERM
};

// Records after checkRecordOptions passed (it checks again). The output name must
// still be valid from the data folder (the command line makes it absolute). Prints
// progress and the summary line on standard error unless `quiet`.
RecordResult recordPresentation(const RecordOptions& options);

// The offscreen context recordings draw in, made by the first recording of the
// process; afterwards its framebuffer still holds the last frame drawn.
OffscreenContext& recordingContext();

} // namespace canopy
