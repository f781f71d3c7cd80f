// FFmpeg's side of the recording (media/recording_engine.h), as the module hands
// it to RecordingWriter. Needs FFmpeg's libraries and libpng.
#pragma once

#include "media/recording_engine.h"

#include <memory>

namespace canopy {

// A recording engine whose lines go to `host`.
std::unique_ptr<RecordingEngine> makeFfmpegRecording(const RecordingHost& host);

} // namespace canopy
