// canopy-assets OUTDIR: the stand-in data generator. Writes every file the
// presentation reads (facts/data_files.h), the same bytes on every run: the
// pictures, font, curves and model under OUTDIR/data, and the soundtrack in
// OUTDIR, which it then measures against the spectrum triggers and reports.
#include "generators.h"
#include "music.h"
#include "music_report.h"

#include "facts/data_files.h"
#include "platform/report.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr const char* kProgram = "canopy-assets";

void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: canopy-assets OUTDIR [--no-music] [--music-seconds S] [--quiet]\n"
                 "  writes the stand-in data of Canopy into OUTDIR/data and the soundtrack\n"
                 "  \"%s\" into OUTDIR\n"
                 "  --no-music         skip the soundtrack\n"
                 "  --music-seconds S  render only the first S seconds of it (for checks)\n"
                 "  --quiet            print nothing but errors\n",
                 canopy::files::kMusic);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    std::string outDir;
    bool music = true, quiet = false;
    double musicSeconds = 0.0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else if (arg == "--no-music") {
            music = false;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--music-seconds" && i + 1 < argc) {
            char* end = nullptr;
            musicSeconds = std::strtod(argv[++i], &end);
            if (!end || *end || !(musicSeconds > 0.0 && musicSeconds <= 600.0)) {
                canopy::reportFile(kProgram, "--music-seconds wants a number of seconds up to 600");
                return 2;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            canopy::reportFile(kProgram, "unknown option \"%s\"", arg.c_str());
            usage(stderr);
            return 2;
        } else if (outDir.empty()) {
            outDir = arg;
        } else {
            canopy::reportFile(kProgram, "one output folder only");
            usage(stderr);
            return 2;
        }
    }
    if (outDir.empty()) {
        usage(stderr);
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    datagen::Output out(outDir);
    auto fail = [&]() {
        out.report();
        return 1;
    };
    if (!out.prepare())
        return fail();
    // The pictures and the music share nothing, so they are made side by side;
    // each is computed by one thread alone, so the bytes never depend on timing.
    datagen::Output pictureOut(outDir);
    double pictureTime = 0.0;
    std::thread pictures([&] {
        const auto t0 = std::chrono::steady_clock::now();
        datagen::writeTreePictures(pictureOut) && datagen::writeGlowPictures(pictureOut) &&
            datagen::writeCreditsPicture(pictureOut) && datagen::writeFont(pictureOut) &&
            datagen::writeCurves(pictureOut) && datagen::writeModel(pictureOut);
        pictureTime = secondsSince(t0);
    });
    const auto musicStart = std::chrono::steady_clock::now();
    datagen::Music piece;
    if (music)
        piece = datagen::renderMusic(musicSeconds);
    const double renderTime = secondsSince(musicStart);
    pictures.join();
    if (pictureOut.failed()) {
        out.fail(pictureOut.failedFile(), pictureOut.problem());
        return fail();
    }
    if (!quiet)
        std::printf("pictures, font, curves and model written in %.2f s\n", pictureTime);
    if (!music)
        return 0;

    std::string bytes, error;
    const auto encodeStart = std::chrono::steady_clock::now();
    if (!datagen::encodeMp3(piece, bytes, error)) {
        out.failOn(canopy::files::kMusic, error);
        return fail();
    }
    const double encodeTime = secondsSince(encodeStart);
    if (!out.writeBytes(canopy::files::kMusic, bytes))
        return fail();
    if (!quiet)
        std::printf("music: %.1f s rendered in %.2f s, encoded in %.2f s (%zu bytes)\n",
                    static_cast<double>(piece.left.size()) / datagen::kMusicRate, renderTime,
                    encodeTime, bytes.size());
    if (musicSeconds > 0.0) // a partial render is only a check; the targets need it all
        return 0;

    std::string report;
    std::vector<std::string> problems;
    const auto analyseStart = std::chrono::steady_clock::now();
    if (!datagen::analyseMusic(out.path(canopy::files::kMusic), piece, report, problems, error)) {
        canopy::reportFile(out.path(canopy::files::kMusic), "cannot measure the music: %s",
                           error.c_str());
        return 1;
    }
    if (!quiet) {
        std::printf("spectrum triggers of the music (analysed in %.2f s):\n%s",
                    secondsSince(analyseStart), report.c_str());
        std::printf("total %.2f s\n", secondsSince(start));
    }
    for (const std::string& p : problems)
        canopy::reportFile(kProgram, "warning: %s", p.c_str());
    return 0;
}
