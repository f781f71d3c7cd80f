// The recording's work behind RecordingWriter: converting and encoding the frames
// with FFmpeg's libraries, in the module libcanopy_av.so (src/av) loaded by the
// first recording, so a program that never records never loads FFmpeg. Each
// member is RecordingWriter's of the same name. Needs the platform's module lookup.
#pragma once

#include "media/output_target.h"
#include "media/video_settings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace canopy {

class RecordingEngine {
  public:
    virtual ~RecordingEngine() = default;
    virtual bool open(const OutputTarget& target, const VideoSettings& settings,
                      std::string& error) = 0;
    virtual void setAudio(std::vector<float> interleaved) = 0;
    virtual std::vector<std::uint8_t> frameBuffer() = 0;
    virtual bool addFrame(std::vector<std::uint8_t>&& rgba) = 0;
    virtual bool finish(std::string& error) = 0;
    virtual void abandon() = 0;
    virtual std::string placedAt() const = 0;
    virtual long framesWritten() const = 0;
    virtual std::string failure() const = 0;
    // Opened, and neither finished nor abandoned.
    virtual bool unfinished() const = 0;
};

// What the engine asks of the program: a line about `file` written as the
// program writes its own (platform/report.h: its name first, held where it holds
// lines), not by the module's copy of the reporting.
struct RecordingHost {
    void (*reportFile)(const std::string& file, const std::string& text) = nullptr;
};

// The module's table.
struct AvMedia {
    std::unique_ptr<RecordingEngine> (*makeRecordingEngine)(const RecordingHost& host);
};

// The table, the module loaded on the first call; null with the reason in
// `error` when the module cannot be loaded.
const AvMedia* avMedia(std::string& error);

inline constexpr const char* kAvMediaSymbol = "canopyAvMedia";

} // namespace canopy
