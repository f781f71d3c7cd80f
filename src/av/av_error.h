// FFmpeg's text for one of its error codes, for the reader's and the writer's
// one-line messages. Header only; needs libavutil.
#pragma once

extern "C" {
#include <libavutil/error.h>
}

#include <string>

namespace canopy {

inline std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace canopy
