// Reading a recording back with libavformat and libavcodec, as a stream: what it
// holds (for canopy-inspect video), each picture as RGBA with its time (for
// canopy-inspect flashes), and for the tests the whole sound as float. Only local
// MP4 and Matroska files are opened; nothing else is probed. Memory stays bounded
// by a few pictures whatever the film's length: the sound is counted frame by
// frame and not kept, except by the collecting form at the end, for the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace canopy {

struct VideoInfo {
    int width = 0;                   // pixels, as the stream declares them at its start
    int height = 0;                  // pixels
    double fps = 0.0;                // average frames per second over the pictures' own times
    bool variableRate = false;       // the pictures are not evenly spaced in time
    long frames = 0;                 // pictures in the video stream
    std::string videoCodec = "none"; // libavcodec's short name, e.g. "h264"
    std::string audioCodec = "none"; // e.g. "aac"; "none" without a sound stream
    int audioRate = 0;               // Hz, as the stream declares it; 0 without sound
    int audioChannels = 0;           // as declared
    // Seconds of sound from the first picture on: every decoded sample counted at
    // its own frame's rate, whatever changes part way; 0 without sound.
    double audioSeconds = 0.0;
    std::string comment; // the container's "comment" tag, "" without one
};

// One decoded picture: RGBA (alpha 255), rows top first, tightly packed. Valid only
// during the call it is handed to.
struct VideoPicture {
    const std::uint8_t* rgba = nullptr;
    int width = 0;
    int height = 0;
    // Seconds from the film's first picture, from the file's own timestamps, in
    // presentation order (duplicates and gaps as the file has them).
    double time = 0.0;
};

struct VideoReading {
    // Decode every picture and hand it to onPicture (converted to RGBA, whatever
    // its size and pixel format, which may change part way); without this the
    // pictures are only counted from the stream's packets.
    bool pictures = false;
    std::function<void(const VideoPicture&)> onPicture;
    // Decode the sound to measure it (audioSeconds); without this it is skipped.
    bool sound = true;
};

// Reads `path` as `how` asks. False with a one-line problem in `error` (without the
// file name). Anything that is not a regular file is refused before it is opened,
// in the data loaders' words ("is a named pipe, not a regular file").
bool readVideo(const std::string& path, const VideoReading& how, VideoInfo& info,
               std::string& error);

// The collecting form, for the tests: everything at once.
struct VideoContents {
    VideoInfo info;
    std::vector<double> frameTimes; // seconds each picture is shown at, in order
    // With pictures asked for: each picture as RGBA (alpha 255), rows top first.
    std::vector<std::vector<std::uint8_t>> pictures;
    // Interleaved, soundChannels wide at soundRate: those of the first decoded sound
    // (a later change of layout, rate or format is converted to them), from the
    // first picture's time on (the encoder's lead-in taken off) to where the file
    // says the sound ends.
    std::vector<float> sound;
    int soundChannels = 0;
    int soundRate = 0;
};

// Reads `path` whole; frame times come from the decoded pictures when
// `decodePictures`, else from the packets. The sound is always decoded and kept.
bool readVideo(const std::string& path, bool decodePictures, VideoContents& contents,
               std::string& error);

} // namespace canopy
