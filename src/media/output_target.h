// What a recording's file name asks for: an MP4 or Matroska movie, or numbered
// PNG frames from a name with one integer field ("shots/frame%05d.png"). Pure
// string work, no libraries; the frame number is formatted by our own code, never
// by handing the user's text to printf.
#pragma once

#include <cstddef>
#include <string>

namespace canopy {

enum class OutputKind {
    Mp4,         // H.264 + AAC, the index moved to the front
    Matroska,    // H.264 + AAC
    PngSequence, // one PNG per frame, no sound
};

struct OutputTarget {
    OutputKind kind = OutputKind::Mp4;
    std::string path; // the name as given

    // PNG sequences only: the text around the integer field, and its shape.
    std::string prefix;   // everything before the field, "%%" already turned into "%"
    std::string suffix;   // everything after it, likewise
    int fieldWidth = 0;   // minimum digits, 0 when none is given
    bool zeroPad = false; // "%05d" pads with zeros, "%5d" with spaces
    // The film's number of the sequence's frame 0: a piece of a film (--part)
    // names its frames as the whole film would.
    long firstFrame = 0;

    // The file of frame `n` (n >= 0) of a PNG sequence: the film's frame firstFrame + n.
    std::string frameName(long n) const;
};

// Parses `path`. False with the problem in `error` (without the file name) for an extension that is
// not .mp4, .mkv or .png, a PNG name without exactly one integer field ("%d",
// "%05d"), any other '%' conversion, or a field in a folder name.
bool parseOutputTarget(const std::string& path, OutputTarget& target, std::string& error);

// The longest file name (the last element, in bytes) a recording can take: a file
// system's 255 less what the hidden temporary name it is written under first adds
// (".NAME.XXXXXX").
inline constexpr size_t kLongestOutputName = 255 - 8;

// True when the movie's name, or every name of a PNG sequence's first `frames`
// frames, fits kLongestOutputName; otherwise false with the problem in `error`
// (without the file name), so a recording can refuse before it draws anything.
bool outputNamesFit(const OutputTarget& target, long frames, std::string& error);

} // namespace canopy
