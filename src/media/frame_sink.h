// Where RecordingWriter's converted frames go: the FrameSink interface, with one
// sink for movies (libx264 and AAC through FFmpeg's libraries, movie_sink.cpp)
// and one for numbered PNG files (png_sequence_sink.cpp), and the file rules both
// keep (a temporary name beside the target, renamed into place when complete).
// Needs libavutil's types; nothing of GL or the score.
#pragma once

#include "facts/picture.h"
#include "media/output_target.h"
#include "media/video_settings.h"
#include "platform/atomic_file.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFrame;

namespace canopy {

struct AvFrameFree {
    void operator()(AVFrame* frame) const;
};

// One converted picture on its way from the conversion thread to the encoding
// thread; a sink fills the member of its kind.
struct SinkFrame {
    long index = 0;                                // frame number, from 0
    std::unique_ptr<AVFrame, AvFrameFree> picture; // a movie's yuv420p picture
    std::vector<std::uint8_t> rgb;                 // a PNG frame's RGB rows, top first
};

// Where the conversion writes the letterboxed picture inside a SinkFrame: the
// box's first pixel in each plane, and each plane's bytes per row.
struct PictureDestination {
    std::uint8_t* planes[4] = {};
    int strides[4] = {};
};

class FrameSink {
  public:
    virtual ~FrameSink() = default;

    // Settings this kind of output cannot take, before anything is made: false
    // with the one-line problem in `error`.
    virtual bool accepts(std::string& error) const = 0;
    // The pixel format the conversion makes for it.
    virtual AVPixelFormat pixelFormat() const = 0;
    // Creates the temporary file and the encoders; the picture goes into `box` of
    // every frame. False with the problem in `error`.
    virtual bool open(const PictureBox& box, std::string& error) = 0;
    // The sound of the whole span, interleaved; sample 0 with frame 0. Numbered
    // frames carry none.
    virtual void setAudio(std::vector<float> interleaved) { (void)interleaved; }

    // Conversion thread: a black frame of the output's size in `frame`, and where
    // its box is. False with the problem in `error`.
    virtual bool newFrame(SinkFrame& frame, PictureDestination& into, std::string& error) = 0;
    // Encoding thread: encodes and writes one frame, in order.
    virtual bool writeFrame(SinkFrame& frame, std::string& error) = 0;

    // After the last of `frames` frames: flushes the encoders and puts the file
    // in place. False with the problem in `error`.
    virtual bool close(long frames, std::string& error) = 0;
    // Frees the encoders (after close, or when the threads have stopped).
    virtual void release() = 0;
    // Frees the encoders and removes the temporary file; finished PNG frames stay.
    virtual void abandon() = 0;
    // Where close put the output: its final name, or the next free one when that
    // was taken meanwhile.
    virtual std::string placedAt() const = 0;
};

std::unique_ptr<FrameSink> makeMovieSink(const OutputTarget& target, const VideoSettings& settings);
std::unique_ptr<FrameSink> makePngSequenceSink(const OutputTarget& target,
                                               const VideoSettings& settings);

// The folder a file goes to; "." for a bare name.
std::string folderOf(const std::string& path);

// A new empty file beside `finalPath` that takes its name on commit. False with
// the problem in `error`.
bool createBeside(AtomicFile& file, const std::string& finalPath, std::string& error);

// Moves the finished file to its final name; without `overwrite` it never replaces
// a file that appeared there in the meantime. The file is gone on failure.
bool moveIntoPlace(AtomicFile& file, const std::string& finalPath, bool overwrite,
                   std::string& error);

// The hidden temporary films a killed recording left beside `finalPath`: one that
// reads back whole is a finished film, moved to the next free name (NAME-1.mp4);
// an unfinished one is removed. One line each, naming what was done.
void clearStaleFilms(const std::string& finalPath);

// Moves a finished film to its final name, and never loses it: without
// `overwrite`, a name taken in the meantime gives the next free one (NAME-1.mp4,
// NAME-2.mp4, ...), put in `placedAt`; a rename that fails leaves the film under
// its hidden temporary name, which the problem in `error` names.
bool placeFilm(AtomicFile& file, const std::string& finalPath, bool overwrite,
               std::string& placedAt, std::string& error);

} // namespace canopy
