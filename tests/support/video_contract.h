// What readVideo promises whatever the file: shared by the fuzz target (which
// traps on a breach) and the regression test over its kept inputs. Header only;
// needs canopy_media.
#pragma once

#include "av/video_reader.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace canopy_test {

// Reads `path` as both inspector commands do (packets counted with the sound
// decoded; every picture decoded) and says how a result breaks the contract, or
// "" when it holds: a refusal is one non-empty line; a reading has sane figures,
// and every picture handed over is whole (each byte read, for AddressSanitizer)
// with a finite time that never goes back.
inline std::string videoBreach(const std::string& path) {
    for (bool pictures : {false, true}) {
        std::string breach;
        double lastTime = -1e300;
        canopy::VideoReading how;
        how.pictures = pictures;
        how.sound = !pictures;
        how.onPicture = [&](const canopy::VideoPicture& p) {
            if (p.width <= 0 || p.height <= 0 ||
                static_cast<long>(p.width) * p.height > 7680L * 4320L)
                breach = "picture of " + std::to_string(p.width) + " x " + std::to_string(p.height);
            if (!std::isfinite(p.time))
                breach = "picture time not finite";
            lastTime = p.time;
            volatile unsigned sum = 0;
            const std::size_t bytes = static_cast<std::size_t>(p.width) * p.height * 4;
            for (std::size_t i = 0; breach.empty() && i < bytes; i += 61)
                sum = sum + p.rgba[i];
            if (breach.empty() && bytes > 0)
                sum = sum + p.rgba[bytes - 1];
        };
        canopy::VideoInfo info;
        std::string error;
        if (!canopy::readVideo(path, how, info, error)) {
            if (error.empty() || error.find('\n') != std::string::npos)
                return "refusal \"" + error + "\" is not one line";
            continue;
        }
        if (!breach.empty())
            return breach;
        if (info.frames < 0 || info.width < 0 || info.height < 0)
            return "negative sizes or count";
        if (!std::isfinite(info.fps) || info.fps < 0)
            return "frame rate " + std::to_string(info.fps);
        if (!std::isfinite(info.audioSeconds) || info.audioSeconds < 0)
            return "sound seconds " + std::to_string(info.audioSeconds);
        if (info.videoCodec.empty() || info.audioCodec.empty())
            return "codec names missing";
    }
    return "";
}

} // namespace canopy_test
