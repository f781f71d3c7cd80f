// FFmpeg's side of the music (audio/av_audio.h): every format but MP3 read
// through libavformat and libavcodec, and libswresample's rate converter, as the
// module hands them to the audio library. Needs FFmpeg's libraries.
#pragma once

#include "audio/av_audio.h"

#include <memory>
#include <string>

namespace canopy {

// What FFmpeg's probe makes of `file`, named `path`, and its reader (which then
// holds the file) when it decodes it.
AvMusicOpening openFfmpegMusic(ReadFile& file, const std::string& path);

// libswresample between two rates, every output phase exact; null when it cannot be made.
std::unique_ptr<AvRateConverter> makeFfmpegRateConverter(int srcRate, int dstRate, int channels);

} // namespace canopy
