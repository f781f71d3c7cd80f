// The recording: option checks, the soundtrack decoded for the spectrum and the
// sound stream, the score's offline frames (offline_frames.h) drawn into the
// offscreen framebuffer, pixel-buffer read-back, progress, signals.
#include "driver/record/record.h"

#include "audio/audio_analysis.h"
#include "audio/music_decoder.h"
#include "driver/score/music.h"
#include "driver/score/offline_frames.h"
#include "driver/score/score.h"
#include "facts/picture.h"
#include "graphics/offscreen.h"
#include "media/output_target.h"
#include "media/recording_writer.h"
#include "platform/report.h"
#include "platform/stop_signals.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace canopy {

namespace {

constexpr int kReadbackDepth = 3; // frames in flight between drawing and the writer

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// [SECTION] Signals: every signal that would end the process by default ends the
// loop instead, which then finishes the file; a closed standard output (SIGPIPE)
// is no reason to lose the film and is ignored.

constexpr std::initializer_list<int> kStopSignals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1,
                                                     SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};

// "Ctrl-C" for SIGINT, else the signal's name ("SIGHUP").
std::string signalName(int signal) {
    if (signal == SIGINT)
        return "Ctrl-C";
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

// [SECTION] The soundtrack: the analyser's mono mix and the span to write.

struct Soundtrack {
    bool present = false;
    std::vector<float> mono; // the analyser's mix at 44100 Hz, to a second past `until`
    std::vector<float> span; // interleaved, from start to until in the file's own rate
    int rate = 0;            // Hz of `span`
    int channels = 0;
};

Soundtrack loadSoundtrack(double start, double until, bool wantSpan) {
    Soundtrack track;
    const std::string file = musicFile(); // the soundtrack, or the one --music chose
    const char* const silent = "recording the picture with a silent spectrum and no sound";
    std::string reason;
    canopy::MusicDecoder decoder;
    if (!decoder.open(file, reason)) {
        canopy::reportFile(file, "%s; %s", reason.c_str(), silent);
        return track;
    }
    std::string error; // begins with the file's name
    // No frame reads the music past `until`: a short recording early in the score
    // decodes only what it shows (a second more keeps the last frames' windows
    // whole), unless the adaptive levels are worked out from the whole music.
    const bool whole = canopy::scoreState.music.levels == canopy::LevelsMode::Adaptive;
    const long needed = whole ? -1 : std::lround((until + 1.0) * canopy::kAnalysisRate);
    if (!canopy::decodeMonoMix(file, track.mono, error, needed)) {
        track.mono.clear(); // the spectrum stays silent, not what decoded before the fault
        canopy::reportText(error + "; " + silent);
        return track;
    }
    track.present = true;
    if (!wantSpan)
        return track;
    track.rate = decoder.rate();
    track.channels = decoder.channels();
    const long first = std::lround(start * track.rate);
    const long count = std::lround((until - start) * track.rate);
    // Past the end of the music the span stays silent, as the presentation is.
    track.span.assign(static_cast<size_t>(count) * track.channels, 0.0f);
    if (decoder.seek(first)) {
        long done = 0;
        while (done < count) {
            long got = decoder.read(track.span.data() + done * track.channels,
                                    std::min(count - done, 4096L));
            if (got <= 0)
                break;
            done += got;
        }
    }
    return track;
}

// [SECTION] Quiet

// Keeps standard output quiet while it lives (--quiet): the curve loader prints
// its lines there while the score loads.
class QuietStdout {
  public:
    explicit QuietStdout(bool quiet) {
        if (!quiet)
            return;
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ < 0 || null < 0 || ::dup2(null, STDOUT_FILENO) < 0) {
            restore();
            saved_ = -1;
        }
        if (null >= 0)
            ::close(null);
    }
    ~QuietStdout() { restore(); }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

  private:
    void restore() {
        if (saved_ < 0)
            return;
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
};

// [SECTION] Progress

class Progress {
  public:
    Progress(long total, bool show) : total_(total), show_(show), began_(Clock::now()) {}

    void update(long done) {
        if (!show_)
            return;
        const double elapsed = secondsSince(began_);
        if (done < total_ && elapsed - lastShown_ < 0.1)
            return;
        lastShown_ = elapsed;
        constexpr int kBarWidth = 30; // characters
        const int filled = total_ > 0 ? static_cast<int>(kBarWidth * done / total_) : kBarWidth;
        const double rate = elapsed > 0 ? done / elapsed : 0.0;
        const long left = rate > 0 ? std::lround((total_ - done) / rate) : 0;
        std::string bar(static_cast<size_t>(filled), '#');
        bar.resize(kBarWidth, '.');
        std::fprintf(stderr, "\r[%s] %ld/%ld frames  %.1f fps  %ld:%02ld left ", bar.c_str(), done,
                     total_, rate, left / 60, left % 60);
        std::fflush(stderr);
        drawn_ = true;
    }

    // Clears the bar's line so the summary starts on a clean one.
    void clear() {
        if (drawn_)
            std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }

  private:
    long total_;
    bool show_;
    Clock::time_point began_;
    double lastShown_ = -1.0;
    bool drawn_ = false;
};

// [SECTION] Drawing

// What the recording left under its final names: the movie, or its numbered PNGs.
std::uintmax_t writtenBytes(const canopy::OutputTarget& target, long frames) {
    std::error_code ec;
    if (target.kind != canopy::OutputKind::PngSequence) {
        const std::uintmax_t size = std::filesystem::file_size(target.path, ec);
        return ec ? 0 : size;
    }
    std::uintmax_t total = 0;
    for (long n = 0; n < frames; ++n) {
        const std::uintmax_t size = std::filesystem::file_size(target.frameName(n), ec);
        total += ec ? 0 : size;
    }
    return total;
}

// The settings every piece of one film shares, in the movie's comment tag, which
// the join (av/movie_join.h) reads back: "canopy piece K/N frames A:B of T; ..."
std::string pieceTag(const RecordOptions& o, const FrameRange& range, long total) {
    const canopy::MusicChoice& music = canopy::scoreState.music;
    char text[512];
    std::snprintf(text, sizeof text,
                  "canopy piece %d/%d frames %ld:%ld of %ld; fps %d start %.17g until %.17g "
                  "seed %u safe %d size %dx%d crf %d preset %s levels %s sensitivity %.17g "
                  "music %s",
                  o.part, o.parts, range.first, range.last, total, o.fps, o.start, o.until, o.seed,
                  o.safe ? 1 : 0, o.width, o.height, o.crf, o.preset.c_str(),
                  music.levels == canopy::LevelsMode::Adaptive ? "adaptive" : "fixed",
                  music.sensitivity,
                  std::filesystem::path(musicFile()).filename().string().c_str());
    return text;
}

// "drawn at 1440x1080, " or "drawn at 800x600 and scaled to 1440x1080, " for the
// summary line.
std::string pictureText(PictureSize picture, PictureBox box) {
    char text[96];
    if (picture.width == box.width && picture.height == box.height)
        std::snprintf(text, sizeof text, "drawn at %dx%d, ", picture.width, picture.height);
    else
        std::snprintf(text, sizeof text, "drawn at %dx%d and scaled to %dx%d, ", picture.width,
                      picture.height, box.width, box.height);
    return text;
}

// The frames' size as the writer is given it: H.264 in yuv420p takes whole chroma
// samples, so a movie loses an odd size's last pixel.
PictureSize frameSize(const RecordOptions& o, bool movie) {
    return movie ? PictureSize{o.width / 2 * 2, o.height / 2 * 2} : PictureSize{o.width, o.height};
}

bool isMovie(const std::string& file) {
    canopy::OutputTarget target;
    std::string error;
    return !file.empty() && canopy::parseOutputTarget(file, target, error) &&
           target.kind != canopy::OutputKind::PngSequence;
}

} // namespace

PictureSize recordedPicture(const RecordOptions& o) {
    if (o.scaleUp)
        return {canopy::picture::kWidth, canopy::picture::kHeight};
    const PictureSize frames = frameSize(o, isMovie(o.file));
    const PictureBox box = fitPicture(frames.width, frames.height, kVideoSteps);
    return {box.width, box.height};
}

int checkPictureFits(const RecordOptions& o, PictureSize picture, int maxWidth, int maxHeight) {
    if (picture.width <= maxWidth && picture.height <= maxHeight)
        return 0;
    canopy::report("--size %dx%d needs a %dx%d picture; this renderer draws at most %dx%d "
                   "(--scale-up draws 800x600)",
                   o.width, o.height, picture.width, picture.height, maxWidth, maxHeight);
    return kRecordBadInput;
}

FrameRange partFrames(long frames, int part, int parts) {
    if (parts < 1 || part < 1 || part > parts)
        return {0, frames};
    return {frames * (part - 1) / parts, frames * part / parts};
}

canopy::OffscreenContext& recordingContext() {
    static canopy::OffscreenContext context;
    return context;
}

int checkRecordOptions(const RecordOptions& o) {
    using canopy::report;
    if (o.fps < 1 || o.fps > 240) {
        report("--fps %d is outside 1..240", o.fps);
        return kRecordBadInput;
    }
    if (!std::isfinite(o.start) || o.start < 0) {
        report("--start must be a time of 0 s or more");
        return kRecordBadInput;
    }
    if (!std::isfinite(o.until) || !(o.until > o.start)) {
        report("--until %g s is not after --start %g s", o.until, o.start);
        return kRecordBadInput;
    }
    if (o.until > canopy::score::kEndAfter) {
        report("--until %g s is past the end of the presentation (%g s)", o.until,
               static_cast<double>(canopy::score::kEndAfter));
        return kRecordBadInput;
    }
    if (!sizeInRange(o.width, o.height)) {
        report("--size %dx%d is outside %dx%d..%dx%d", o.width, o.height, kMinSizeWidth,
               kMinSizeHeight, kMaxSizeWidth, kMaxSizeHeight);
        return kRecordBadInput;
    }
    if (o.crf < 0 || o.crf > 51) {
        report("--crf %d is outside 0..51", o.crf);
        return kRecordBadInput;
    }
    if (!canopy::h264PresetKnown(o.preset)) {
        std::string names;
        for (const char* name : canopy::kH264Presets)
            names += (names.empty() ? "" : ", ") + std::string(name);
        report("--preset \"%s\" is not one of x264's presets: %s", o.preset.c_str(), names.c_str());
        return kRecordBadInput;
    }
    if (o.parts > 0 && !o.seeded) {
        report("--part needs --seed N: every piece must draw the same film");
        return kRecordBadInput;
    }
    if (o.file.empty())
        return 0;
    // Lines name the full path: the name as typed says nothing of where it went.
    auto fullPath = [](const std::string& name) {
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::absolute(name, ec);
        return ec ? name : full.lexically_normal().string();
    };
    const std::string shown = fullPath(o.file);
    canopy::OutputTarget target;
    std::string error;
    const FrameRange range =
        partFrames(canopy::offlineFrameCount(o.start, o.until, o.fps), o.part, o.parts);
    const long frames = range.last - range.first;
    if (canopy::parseOutputTarget(o.file, target, error))
        target.firstFrame = range.first;
    if (!error.empty() || !canopy::outputNamesFit(target, frames, error)) {
        canopy::reportFile(shown, "%s", error.c_str());
        return kRecordBadInput;
    }
    if (!canopy::outputFolderWritable(target, error)) {
        canopy::reportFile(shown, "%s", error.c_str());
        return kRecordBadInput;
    }
    // A folder under a final name is no file to replace: refused before the film
    // is drawn, --overwrite or not.
    std::error_code ec;
    const bool movie = target.kind != canopy::OutputKind::PngSequence;
    for (long n = 0; n < (movie ? 1 : frames); ++n) {
        const std::string name = movie ? target.path : target.frameName(n);
        if (std::filesystem::is_directory(name, ec)) {
            canopy::reportFile(fullPath(name), "is a folder; a recording writes a file there");
            return kRecordBadInput;
        }
    }
    std::string existing;
    if (!o.overwrite && canopy::outputExists(target, frames, existing)) {
        canopy::reportFile(fullPath(existing), "already exists; add --overwrite to replace it");
        return kRecordBadInput;
    }
    return 0;
}

RecordResult recordPresentation(const RecordOptions& options) {
    RecordResult result;
    const Clock::time_point began = Clock::now();
    if ((result.status = checkRecordOptions(options)) != 0)
        return result;
    result.status = kRecordFailed;
    const bool output = !options.file.empty();
    canopy::OutputTarget target;
    std::string error;
    const long filmFrames = canopy::offlineFrameCount(options.start, options.until, options.fps);
    // A piece runs the film up to its first frame, then draws its own.
    const FrameRange range = partFrames(filmFrames, options.part, options.parts);
    const long total = range.last - range.first;
    if (output) {
        canopy::parseOutputTarget(options.file, target, error);
        target.firstFrame = range.first;
    }
    // From here on Ctrl-C finishes what was drawn instead of leaving a temporary file.
    canopy::StopSignals signals(kStopSignals, true);

    const bool movie = output && target.kind != canopy::OutputKind::PngSequence;
    const PictureSize frames = frameSize(options, movie);
    const PictureBox box = fitPicture(frames.width, frames.height, kVideoSteps);
    const PictureSize picture = recordedPicture(options);
    canopy::OffscreenContext& context = recordingContext();
    if (!context.makeCurrent() &&
        !context.create(canopy::picture::kWidth, canopy::picture::kHeight, error)) {
        canopy::report("cannot draw offscreen: %s", error.c_str());
        return result;
    }
    const canopy::PictureLimit limit = canopy::pictureLimit();
    if (checkPictureFits(options, picture, limit.width, limit.height) != 0) {
        result.status = kRecordBadInput;
        return result;
    }
    if (!context.resize(picture.width, picture.height, error)) {
        canopy::report("cannot draw offscreen: %s", error.c_str());
        return result;
    }
    canopy::PixelReadback readback;
    if (output && !readback.create(picture.width, picture.height, kReadbackDepth, error)) {
        canopy::report("cannot read frames back: %s", error.c_str());
        return result;
    }

    // The first piece carries the whole film's sound; the join takes it from there.
    Soundtrack track = loadSoundtrack(options.start, options.until, movie && range.first == 0);

    canopy::RecordingWriter writer;
    if (output) {
        canopy::VideoSettings settings;
        settings.sourceWidth = picture.width;
        settings.sourceHeight = picture.height;
        settings.width = frames.width;
        settings.height = frames.height;
        // A film drawn at its own size says so, for canopy-inspect video; one of
        // 800 x 600 is the same either way, and a scaled one keeps its bytes.
        if (movie && !options.scaleUp &&
            picture != PictureSize{canopy::picture::kWidth, canopy::picture::kHeight})
            settings.comment = canopy::kNativePictureNote;
        settings.fps = options.fps;
        settings.crf = options.crf;
        settings.preset = options.preset;
        settings.overwrite = options.overwrite;
        if (movie && track.present && range.first == 0) {
            settings.audioRate = track.rate;
            settings.audioChannels = track.channels;
        }
        if (options.parts > 0) {
            settings.soundFrames = filmFrames;
            // A native film's note goes on after the piece's settings, and from
            // there onto the joined film.
            const std::string note = settings.comment;
            settings.comment = pieceTag(options, range, filmFrames);
            if (!note.empty())
                settings.comment += "; " + note;
        }
        if (!writer.open(target, settings, error)) {
            canopy::reportFile(options.file, "%s", error.c_str());
            return result;
        }
        if (settings.audioRate > 0)
            writer.setAudio(std::move(track.span));
    }

    result.seed = options.seeded ? options.seed : canopy::clockSeed();
    canopy::OfflineSpan span;
    span.start = options.start;
    span.until = options.until;
    span.fps = options.fps;
    span.seed = result.seed;
    span.safe = options.safe;
    span.width = picture.width;
    span.height = picture.height;
    std::optional<canopy::OfflineScore> score;
    {
        QuietStdout quiet(options.quiet);
        score.emplace(span, track.mono);
    }

    const Clock::time_point framesBegan = Clock::now();
    Progress progress(range.last, !options.quiet && isatty(STDERR_FILENO));
    for (long n = 0; n < range.first && !canopy::StopSignals::caught(); ++n) {
        score->runUp(n);
        progress.update(n + 1);
    }
    bool failed = false;
    long drawn = 0;
    auto handOver = [&] {
        std::vector<std::uint8_t> rgba = writer.frameBuffer();
        if (!readback.collect(rgba.data()) || !writer.addFrame(std::move(rgba)))
            failed = true;
    };
    for (long n = range.first; n < range.last && !failed && !canopy::StopSignals::caught(); ++n) {
        score->draw(n);
        if (output) {
            if (readback.full())
                handOver();
            readback.request();
        } else {
            glFinish();
        }
        ++drawn;
        progress.update(n + 1 - readback.pending());
    }
    while (output && !failed && readback.pending() > 0)
        handOver();

    progress.clear();
    std::string problem;
    if (failed) {
        problem = writer.failure();
        if (problem.empty())
            problem = "cannot read a frame back from the offscreen framebuffer";
    } else if (output && drawn == 0) {
        writer.abandon();
        canopy::report("stopped before the first frame; nothing written");
        result.status = kRecordSignalBase + canopy::StopSignals::caught();
        return result;
    } else if (output && !writer.finish(problem) && problem.empty()) {
        problem = "the writer failed";
    }
    if (!problem.empty()) {
        writer.abandon();
        // The writer's problem may begin with the file's name already.
        if (problem.rfind(options.file + ": ", 0) == 0)
            canopy::reportText(problem);
        else
            canopy::reportFile(options.file, "%s", problem.c_str());
        return result;
    }
    result.frames = output ? writer.framesWritten() : drawn;
    std::string name = output ? options.file : "drawn without output";
    // Another file took the name meanwhile (a second recording to it): the film
    // went to the next free name, said even under --quiet, since it is not where
    // it was asked to be.
    if (output && target.kind != canopy::OutputKind::PngSequence &&
        writer.placedAt() != target.path) {
        target.path = writer.placedAt();
        canopy::reportFile(options.file, "appeared while recording; the film is %s",
                           target.path.c_str());
        name = target.path;
    }
    if (output)
        result.bytes = writtenBytes(target, result.frames);
    result.frameSeconds = secondsSince(framesBegan);
    result.wallSeconds = secondsSince(began);
    result.stoppedEarly = canopy::StopSignals::caught() != 0;
    result.status =
        result.stoppedEarly ? kRecordSignalBase + canopy::StopSignals::caught() : kRecordDone;

    const double seconds = static_cast<double>(result.frames) / options.fps;
    if (options.quiet)
        return result;
    const std::string size =
        pictureText(picture, box) + (output ? canopy::filmSizeText(result.bytes, seconds) : "");
    if (result.stoppedEarly)
        canopy::reportFile(name,
                           "stopped early by %s: %ld of %ld frames kept, %.3f s, seed %u, "
                           "%swall time %.1f s",
                           signalName(canopy::StopSignals::caught()).c_str(), result.frames, total,
                           seconds, result.seed, size.c_str(), result.wallSeconds);
    else
        canopy::reportFile(name, "%ld frames, %.3f s, seed %u, %swall time %.1f s", result.frames,
                           seconds, result.seed, size.c_str(), result.wallSeconds);
    return result;
}

} // namespace canopy
