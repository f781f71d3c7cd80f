// A movie opened for reading once: the file opened without blocking and checked
// on its descriptor (platform/file_check.h), then read by libavformat through that
// descriptor, never by its name; MP4 and Matroska only. The reader of recordings
// and the join of a film's pieces open their films here. Needs libavformat.
#pragma once

#include "av/descriptor_input.h"
#include "platform/file_check.h"

#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVIOContext;

namespace canopy {

class MovieInput {
  public:
    MovieInput() = default;
    ~MovieInput();
    MovieInput(const MovieInput&) = delete;
    MovieInput& operator=(const MovieInput&) = delete;

    // Opens `path` and reads its streams' parameters. False with the problem in
    // `error`, without the file's name ("is a named pipe, not a regular file",
    // "cannot open as a movie: ...", "cannot read the streams: ...").
    bool open(const std::string& path, std::string& error);
    AVFormatContext* format() const { return format_; }

  private:
    ReadFile file_;          // closed after everything that reads it
    DescriptorInput source_; // where libavformat's reads go
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
};

} // namespace canopy
