// Captures what code under test writes to std::cout, or to standard error (both
// std::cerr and the C stream, where canopy::report writes), for checking the
// loaders' information and error lines. Header only; restores on scope exit.
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

class StreamCapture {
  public:
    explicit StreamCapture(std::ostream& stream)
        : stream_(stream), saved_(stream.rdbuf()), wholeStderr_(&stream == &std::cerr) {
        if (wholeStderr_)
            ::testing::internal::CaptureStderr();
        else
            stream_.rdbuf(buffer_.rdbuf());
    }
    ~StreamCapture() {
        if (!wholeStderr_)
            stream_.rdbuf(saved_);
        else if (!taken_)
            ::testing::internal::GetCapturedStderr();
    }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    // For standard error this ends the capture: read it once, at the end.
    std::string text() {
        if (!wholeStderr_)
            return buffer_.str();
        if (!taken_) {
            std::cerr.flush();
            captured_ = ::testing::internal::GetCapturedStderr();
            taken_ = true;
        }
        return captured_;
    }

  private:
    std::ostream& stream_;
    std::streambuf* saved_;
    std::ostringstream buffer_;
    bool wholeStderr_;
    bool taken_ = false;
    std::string captured_;
};
