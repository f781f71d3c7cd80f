// RecordingWriter: the checks of the target's files, and the writer itself,
// which hands its work to FFmpeg's module (recording_engine.h) from the first open.
#include "media/recording_writer.h"

#include "media/output_files.h"
#include "media/recording_engine.h"
#include "platform/atomic_file.h"
#include "platform/module.h"
#include "platform/report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace canopy {

// The text ends in a comma and a space so that more can follow it. 312400000 bytes over 178
// seconds give 312.4 x 8 / 178 = 14.04 Mbit/s; a film of no length shows 0.00 instead of dividing
// by zero.
std::string filmSizeText(std::uintmax_t bytes, double seconds) {
    char text[64];
    const double megabytes = static_cast<double>(bytes) / 1e6;
    std::snprintf(text, sizeof text, "%.1f MB (%.2f Mbit/s), ", megabytes,
                  seconds > 0 ? megabytes * 8.0 / seconds : 0.0);
    return text;
}

// [SECTION] Names and folders

bool outputExists(const OutputTarget& target, long frames, std::string& existing) {
    std::error_code ec;
    if (target.kind != OutputKind::PngSequence) {
        // symlink_status does not follow a link, so a link whose target is missing still counts as
        // a taken name. With `ec` passed, a failed lookup does not throw.
        if (std::filesystem::exists(std::filesystem::symlink_status(target.path, ec))) {
            existing = target.path;
            return true;
        }
        return false;
    }
    for (long n = 0; n < frames; ++n) {
        std::string name = target.frameName(n);
        if (std::filesystem::exists(std::filesystem::symlink_status(name, ec))) {
            existing = name;
            return true;
        }
    }
    return false;
}

// stat follows links, so a link to a folder passes as one. Frame 0 stands for the whole sequence,
// as parseOutputTarget allows no field in a folder name.
bool outputFolderWritable(const OutputTarget& target, std::string& error) {
    std::string folder =
        folderOf(target.kind == OutputKind::PngSequence ? target.frameName(0) : target.path);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        // The commonest: a sequence named into a folder not made yet (frames/f%05d.png).
        if (errno == ENOENT)
            error = "the folder " + folder + " does not exist; make it first (mkdir -p)";
        else
            error = folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = folder + ": not a folder";
        return false;
    }
    // Only making a file there tells for sure (a read-only mount, a special folder);
    // the probe goes with its writer.
    AtomicFile probe;
    // The probe is never committed, so no file takes the name "probe" itself; on failure
    // createBeside words the problem, with the folder in front.
    return createBeside(probe, (std::filesystem::path(folder) / "probe").string(), error);
}

// [SECTION] The writer

RecordingWriter::RecordingWriter() = default;

RecordingWriter::~RecordingWriter() {
    // The pointer is null when open never got as far as making an engine; a finished recording is
    // not abandoned again.
    if (state_ && state_->unfinished())
        state_->abandon();
}

bool RecordingWriter::open(const OutputTarget& target, const VideoSettings& settings,
                           std::string& error) {
    // Drops an earlier recording's engine first. If the module then fails to load, the writer is
    // plainly closed: addFrame returns false and finish reports "not open", instead of reaching
    // the old engine.
    state_.reset();
    std::string unavailable;
    const AvMedia* ffmpeg = avMedia(unavailable);
    if (!ffmpeg) {
        error = "cannot record: " + unavailable;
        return false;
    }
    // Static, so the reference given to the engine stays valid after open returns. The lambda
    // captures nothing, which is what lets it become the plain function pointer RecordingHost
    // holds.
    static constexpr RecordingHost program{[](const std::string& file, const std::string& text) {
        // The text goes through "%s" because it may hold a percent sign, from a file name for
        // instance, which must not be read as a format.
        reportFile(file, "%s", text.c_str());
    }};
    state_ = ffmpeg->makeRecordingEngine(program);
    // The engine stays in state_ even when its open fails, so failure() still asks it.
    return state_->open(target, settings, error);
}

void RecordingWriter::setAudio(std::vector<float> interleaved) {
    if (state_)
        state_->setAudio(std::move(interleaved));
}

std::vector<std::uint8_t> RecordingWriter::frameBuffer() {
    return state_ ? state_->frameBuffer() : std::vector<std::uint8_t>();
}

// Without an engine the result is false and the caller's buffer is not moved from.
bool RecordingWriter::addFrame(std::vector<std::uint8_t>&& rgba) {
    return state_ && state_->addFrame(std::move(rgba));
}

bool RecordingWriter::finish(std::string& error) {
    if (!state_) {
        error = "not open";
        return false;
    }
    return state_->finish(error);
}

void RecordingWriter::abandon() {
    if (state_)
        state_->abandon();
}

std::string RecordingWriter::placedAt() const {
    return state_ ? state_->placedAt() : std::string();
}

long RecordingWriter::framesWritten() const {
    return state_ ? state_->framesWritten() : 0;
}

std::string RecordingWriter::failure() const {
    return state_ ? state_->failure() : std::string();
}

// The module's symbol is a function, not the table itself: it is cast to one without parameters
// and called for the table's address. On null, `error` holds what moduleSymbol put there.
const AvMedia* avMedia(std::string& error) {
    void* entry = moduleSymbol(kFfmpegModule, kAvMediaSymbol, error);
    return entry ? reinterpret_cast<const AvMedia* (*)()>(entry)() : nullptr;
}

} // namespace canopy
