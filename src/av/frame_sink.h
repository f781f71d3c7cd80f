// Where RecordingWriter's converted frames go: the FrameSink interface, with one
// sink for movies (libx264 and AAC through FFmpeg's libraries, movie_sink.cpp)
// and one for numbered PNG files (png_sequence_sink.cpp); both keep the file rules
// of media/output_files.h. Needs libavutil's types; nothing of GL or the score.
#pragma once

#include "facts/picture.h"
#include "media/output_files.h"
#include "media/output_target.h"
#include "media/recording_engine.h"
#include "media/video_settings.h"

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

// The hidden temporary films a killed recording left beside `finalPath`: one that
// reads back whole is a finished film, moved to the next free name (NAME-1.mp4);
// an unfinished one is removed. One line each, naming what was done, through the
// program's reporting once useRecordingHost has named it (else this library's).
void clearStaleFilms(const std::string& finalPath);
void useRecordingHost(const RecordingHost& host);

} // namespace canopy
