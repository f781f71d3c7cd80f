// A movie opened for reading once: the file opened without blocking and checked
// on its descriptor (platform/file_check.h), then read by libavformat through that
// descriptor, never by its name; MP4 and Matroska only. The reader of recordings
// and the join of a film's pieces open their films here. Needs libavformat.
#pragma once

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

    // Where libavformat's reads go: the descriptor, at a position of its own.
    struct Source {
        int fd = -1;
        std::int64_t size = 0;
        std::int64_t position = 0;
    };

  private:
    ReadFile file_; // closed after everything that reads it
    Source source_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
};

} // namespace canopy
