// Reading a recording back with libavformat and libavcodec: what it holds (for
// canopy-inspect video), and for the tests every picture as RGBA and the sound as
// float. Only local MP4 and Matroska files are opened; nothing else is probed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace canopy {

struct VideoInfo {
    int width = 0;                   // pixels
    int height = 0;                  // pixels
    double fps = 0.0;                // frames per second as the file declares it
    long frames = 0;                 // pictures in the video stream
    std::string videoCodec = "none"; // libavcodec's short name, e.g. "h264"
    std::string audioCodec = "none"; // e.g. "aac"; "none" without a sound stream
    int audioRate = 0;               // Hz; 0 without sound
    int audioChannels = 0;
    double audioSeconds = 0.0; // decoded samples per channel / rate
};

struct VideoContents {
    VideoInfo info;
    std::vector<double> frameTimes; // seconds each picture is shown at, in order
    // With pictures asked for: each picture as RGBA (alpha 255), rows top first.
    std::vector<std::vector<std::uint8_t>> pictures;
    std::vector<float> sound; // interleaved, audioChannels wide, after the encoder's delay
    // With pictures asked for and this set, each picture (RGBA, rows top first) is
    // handed here in order instead of kept: a whole film would not fit in memory.
    std::function<void(const std::uint8_t* rgba, int width, int height)> onPicture;
};

// Reads `path`. Frames are counted from the stream's packets; pictures are decoded
// only when `decodePictures` (a whole film would not fit in memory); the sound is
// always decoded, as that is the only exact measure of its length. False with a
// one-line problem in `error` (without the file name).
bool readVideo(const std::string& path, bool decodePictures, VideoContents& contents,
               std::string& error);

} // namespace canopy
