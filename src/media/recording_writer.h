// RecordingWriter: turns RGBA frames and float sound into a recording, through
// the sink its output target asks for (frame_sink.h): an MP4 or Matroska movie
// (H.264 through libx264 + AAC, via FFmpeg's libraries) or numbered PNG files.
// Frames are converted and encoded on two threads of its own while the caller
// draws the next ones. Every file is written under a temporary name beside its
// target and renamed into place only when complete. The work is FFmpeg's, in
// the module loaded by the first open (recording_engine.h). Needs no GL and
// nothing of the score.
#pragma once

#include "media/output_target.h"
#include "media/video_settings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace canopy {

class RecordingEngine;

// True when a final file of the target already exists: the movie itself, or any
// of the first `frames` numbered PNGs. `existing` names the first one found.
bool outputExists(const OutputTarget& target, long frames, std::string& existing);

// True when the folder the target's files go to exists and can take new files;
// otherwise false with the problem in `error` (the folder is named in it).
bool outputFolderWritable(const OutputTarget& target, std::string& error);

// "312.4 MB (14.04 Mbit/s), " for a film's summary line: megabytes of 10^6 bytes,
// over `seconds` of film.
std::string filmSizeText(std::uintmax_t bytes, double seconds);

class RecordingWriter {
  public:
    RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;
    // A writer that was not finished abandons its work: temporary files removed.
    ~RecordingWriter();

    // Creates the temporary file and the encoders, and starts the threads. False
    // with a one-line problem in `error` (no file left behind).
    bool open(const OutputTarget& target, const VideoSettings& settings, std::string& error);

    // The sound of the whole span, interleaved, in the rate and channels given to
    // open; sample 0 is shown with frame 0. Call before the first frame. finish()
    // writes as much of it as the frames written last, never more than it holds.
    void setAudio(std::vector<float> interleaved);

    // An RGBA buffer of sourceWidth x sourceHeight x 4 bytes to fill. Blocks while
    // the threads are a few frames behind, so memory stays bounded.
    std::vector<std::uint8_t> frameBuffer();

    // Queues the next frame: RGBA, rows bottom first as glReadPixels gives them.
    // False once the writer has failed (the reason is in failure()).
    bool addFrame(std::vector<std::uint8_t>&& rgba);

    // Waits for every queued frame, writes the sound, closes the file and renames
    // it into place. False with a one-line problem in `error`; then nothing is left
    // under a final name that was not complete, and the temporary file is gone.
    bool finish(std::string& error);

    // Stops the threads and removes the temporary file; finished PNG frames stay.
    void abandon();

    // Where finish put a movie: its final name, or the next free one
    // (NAME-1.mp4, ...) when another file took it meanwhile. A failed finish keeps
    // a finished movie under its temporary name, which its problem names.
    std::string placedAt() const;

    long framesWritten() const;  // frames fully encoded so far
    std::string failure() const; // the first problem of the threads, or ""

  private:
    std::unique_ptr<RecordingEngine> state_;
};

} // namespace canopy
