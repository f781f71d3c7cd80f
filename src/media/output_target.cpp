// Parsing a recording's file name into its kind and, for PNG sequences, the
// pieces around the frame number.
#include "media/output_target.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace canopy {
namespace {

// The result keeps its dot and is in lower case, so "CLIP.MP4" gives ".mp4". A dot before the last
// slash belongs to a folder: "takes.v2/clip" has no extension and gives "".
std::string lowerExtension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = path.substr(dot);
    // The lambda takes an unsigned char because std::tolower is undefined for the negative values
    // a plain char can hold in a UTF-8 name.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

constexpr int kMaxFieldWidth = 20; // digits; a wider field is surely a typo

} // namespace

// A negative n counts as 0 before firstFrame is added. The width is a minimum: with firstFrame 120
// and "%05d", n = 7 gives "00127", while a six-digit number is written whole.
std::string OutputTarget::frameName(long n) const {
    std::string digits = std::to_string((n < 0 ? 0 : n) + firstFrame);
    if (static_cast<int>(digits.size()) < fieldWidth)
        digits.insert(0, static_cast<size_t>(fieldWidth) - digits.size(), zeroPad ? '0' : ' ');
    return prefix + digits + suffix;
}

bool parseOutputTarget(const std::string& path, OutputTarget& target, std::string& error) {
    // The reset matters when a target is reused, since the loop below appends to prefix and
    // suffix.
    target = OutputTarget{};
    target.path = path;
    if (path.empty()) {
        error = "the recording needs a file name";
        return false;
    }
    const std::string ext = lowerExtension(path);
    const bool hasPercent = path.find('%') != std::string::npos;
    if (ext == ".mp4" || ext == ".mkv") {
        // Even "%%" is refused here, because a movie's path is used as given and never unescaped.
        if (hasPercent) {
            error = "a movie name cannot hold '%' fields; numbered frames need .png";
            return false;
        }
        target.kind = ext == ".mp4" ? OutputKind::Mp4 : OutputKind::Matroska;
        return true;
    }
    if (ext != ".png") {
        error = "unknown extension; use .mp4, .mkv, or a .png name with a frame "
                "number field such as frame%05d.png";
        return false;
    }

    target.kind = OutputKind::PngSequence;
    const size_t lastSlash = path.find_last_of('/');
    int fields = 0;
    // Literal text goes where this points: to prefix until a field is read, to suffix after it.
    // "100%%_%03d.png" gives prefix "100%_", width 3 and suffix ".png".
    std::string* piece = &target.prefix;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            *piece += path[i];
            continue;
        }
        if (i + 1 < path.size() && path[i + 1] == '%') {
            *piece += '%';
            ++i;
            continue;
        }
        // One conversion: '%', an optional '0', optional width digits, then 'd' or 'i'.
        size_t j = i + 1;
        // The first zero is a flag and not part of the width, so "%0d" sets zeroPad with width 0
        // and pads nothing.
        bool zero = j < path.size() && path[j] == '0';
        if (zero)
            ++j;
        size_t widthStart = j;
        while (j < path.size() && std::isdigit(static_cast<unsigned char>(path[j])))
            ++j;
        if (j >= path.size() || (path[j] != 'd' && path[j] != 'i')) {
            error = "only one integer field such as %d or %05d may appear in the name "
                    "(write %% for a percent sign)";
            return false;
        }
        // With the field kept out of folder names, all frames share one folder, which lets
        // outputFolderWritable test frame 0's alone.
        if (lastSlash != std::string::npos && i < lastSlash) {
            error = "the frame number field must be in the file name, not a folder";
            return false;
        }
        std::string width = path.substr(widthStart, j - widthStart);
        // The length is tested first, so std::stoi sees two digits at most and cannot overflow.
        // "%20d" passes, "%21d" does not.
        if (width.size() > 2 || (!width.empty() && std::stoi(width) > kMaxFieldWidth)) {
            error = "the frame number field is wider than " + std::to_string(kMaxFieldWidth) +
                    " digits";
            return false;
        }
        target.fieldWidth = width.empty() ? 0 : std::stoi(width);
        target.zeroPad = zero;
        // A second field overwrites the first one's shape; the count after the loop then refuses
        // the name.
        ++fields;
        piece = &target.suffix;
        // Leaves i on the 'd' or 'i', which the loop's own increment steps past.
        i = j;
    }
    if (fields != 1) {
        error = (fields == 0 ? "numbered PNG frames need one integer field in the name, "
                               "such as frame%05d.png"
                             : "numbered PNG frames take exactly one integer field, "
                               "this name has two or more");
        return false;
    }
    return true;
}

bool outputNamesFit(const OutputTarget& target, long frames, std::string& error) {
    // The widest name is the last frame's (or any frame's, when the field is padded).
    const std::string name = target.kind == OutputKind::PngSequence
                                 ? target.frameName(std::max(frames - 1, 0L))
                                 : target.path;
    const size_t slash = name.find_last_of('/');
    // Only the last element counts: "shots/frame00001.png" has 20 bytes and its slash at 5, so the
    // length is 14.
    const size_t length = slash == std::string::npos ? name.size() : name.size() - slash - 1;
    if (length <= kLongestOutputName)
        return true;
    error = "file name too long (" + std::to_string(length) + " bytes; at most " +
            std::to_string(kLongestOutputName) + ")";
    return false;
}

} // namespace canopy
