// Captures what code under test writes to std::cout or std::cerr, for checking the
// loaders' information and error lines. Header only; restores the stream on scope exit.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

class StreamCapture {
  public:
    explicit StreamCapture(std::ostream& stream) : stream_(stream), saved_(stream.rdbuf()) {
        stream_.rdbuf(buffer_.rdbuf());
    }
    ~StreamCapture() { stream_.rdbuf(saved_); }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    std::string text() const { return buffer_.str(); }

  private:
    std::ostream& stream_;
    std::streambuf* saved_;
    std::ostringstream buffer_;
};
