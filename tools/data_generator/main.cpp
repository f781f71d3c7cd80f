// canopy-assets OUTDIR: writes every file the presentation reads, the same
// bytes on every run: the pictures, font, curves and model under OUTDIR/data,
// and the soundtrack "kq_-_lume(fin).mp3" in OUTDIR, which it then measures
// against the spectrum triggers and reports.
#include "generators.h"
#include "music.h"
#include "music_report.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr const char* kMusicFile = "kq_-_lume(fin).mp3";

void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: canopy-assets OUTDIR [--no-music] [--music-seconds S] [--quiet]\n"
                 "  writes the stand-in data of Canopy into OUTDIR/data and the soundtrack\n"
                 "  \"%s\" into OUTDIR\n"
                 "  --no-music         skip the soundtrack\n"
                 "  --music-seconds S  render only the first S seconds of it (for checks)\n"
                 "  --quiet            print nothing but errors\n",
                 kMusicFile);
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
                std::fprintf(
                    stderr, "canopy-assets: --music-seconds wants a number of seconds up to 600\n");
                return 2;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "canopy-assets: unknown option \"%s\"\n", arg.c_str());
            usage(stderr);
            return 2;
        } else if (outDir.empty()) {
            outDir = arg;
        } else {
            std::fprintf(stderr, "canopy-assets: one output folder only\n");
            usage(stderr);
            return 2;
        }
    }
    if (outDir.empty()) {
        usage(stderr);
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    assets::Output out(outDir);
    auto fail = [&]() {
        std::fprintf(stderr, "canopy-assets: %s\n", out.error().c_str());
        return 1;
    };
    if (!out.prepare())
        return fail();
    // The pictures and the music share nothing, so they are made side by side;
    // each is computed by one thread alone, so the bytes never depend on timing.
    assets::Output pictureOut(outDir);
    double pictureTime = 0.0;
    std::thread pictures([&] {
        const auto t0 = std::chrono::steady_clock::now();
        assets::writeTreePictures(pictureOut) && assets::writeGlowPictures(pictureOut) &&
            assets::writeCreditsPicture(pictureOut) && assets::writeFont(pictureOut) &&
            assets::writeCurves(pictureOut) && assets::writeModel(pictureOut);
        pictureTime = secondsSince(t0);
    });
    const auto musicStart = std::chrono::steady_clock::now();
    assets::Music piece;
    if (music)
        piece = assets::renderMusic(musicSeconds);
    const double renderTime = secondsSince(musicStart);
    pictures.join();
    if (pictureOut.failed()) {
        out.fail(pictureOut.error());
        return fail();
    }
    if (!quiet)
        std::printf("pictures, font, curves and model written in %.2f s\n", pictureTime);
    if (!music)
        return 0;

    std::string bytes, error;
    const auto encodeStart = std::chrono::steady_clock::now();
    if (!assets::encodeMp3(piece, bytes, error)) {
        out.fail(error);
        return fail();
    }
    const double encodeTime = secondsSince(encodeStart);
    if (!out.writeBytes(kMusicFile, bytes))
        return fail();
    if (!quiet)
        std::printf("music: %.1f s rendered in %.2f s, encoded in %.2f s (%zu bytes)\n",
                    static_cast<double>(piece.left.size()) / assets::kMusicRate, renderTime,
                    encodeTime, bytes.size());
    if (musicSeconds > 0.0) // a partial render is only a check; the targets need it all
        return 0;

    std::string report;
    std::vector<std::string> problems;
    const auto analyseStart = std::chrono::steady_clock::now();
    if (!assets::analyseMusic(out.path(kMusicFile), piece, report, problems, error)) {
        std::fprintf(stderr, "canopy-assets: cannot measure the music: %s\n", error.c_str());
        return 1;
    }
    if (!quiet) {
        std::printf("spectrum triggers of the music (analysed in %.2f s):\n%s",
                    secondsSince(analyseStart), report.c_str());
        std::printf("total %.2f s\n", secondsSince(start));
    }
    for (const std::string& p : problems)
        std::fprintf(stderr, "canopy-assets: warning: %s\n", p.c_str());
    return 0;
}
