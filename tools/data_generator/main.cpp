// canopy-assets OUTDIR [--scale N]: the stand-in data generator (and, with --icon
// DIR, the program's icon alone). Writes every file the
// presentation reads (facts/data_files.h), the same bytes on every run: the
// pictures, font, curves and model under OUTDIR/data, and the soundtrack in
// OUTDIR, which it then measures against the spectrum triggers and reports. It
// replaces existing files only with --overwrite (they may be a user's edits). Its
// command line goes through CLI11, as canopy's does.
#include "generators.h"
#include "music.h"
#include "music_report.h"

#include "facts/data_files.h"
#include "platform/report.h"
#include "version/version.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace datagen = canopy::datagen;

constexpr const char* kProgram = "canopy-assets";

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A usage error found after parsing: the line, the usage, status 2.
int usageError(const CLI::App& app, const std::string& message) {
    canopy::reportFile(kProgram, "%s", message.c_str());
    std::fputs(app.help().c_str(), stderr);
    return 2;
}

// Without --overwrite, the first of `names` (relative to `out`) that already
// exists is refused in one line: false.
bool nothingInTheWay(const datagen::Output& out, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::error_code ec;
        const std::string path = out.path(name);
        if (std::filesystem::symlink_status(path, ec).type() !=
            std::filesystem::file_type::not_found) {
            canopy::reportFile(path, "already exists; add --overwrite to replace it");
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{std::string("Writes the stand-in data of Canopy into OUTDIR/data and the "
                             "soundtrack \"") +
                     canopy::files::kMusic + "\" into OUTDIR",
                 kProgram};
    std::string outDir, musicSecondsText, iconDir;
    bool noMusic = false, quiet = false, overwrite = false;
    app.add_option("OUTDIR", outDir, "The folder to write into");
    app.add_flag("--no-music", noMusic, "Skip the soundtrack");
    app.add_option("--music-seconds", musicSecondsText,
                   "Render only the first S seconds of it (for checks)")
        ->type_name("S");
    app.add_flag("--quiet", quiet, "Print nothing but errors");
    app.add_flag("--overwrite", overwrite, "Replace files that are already there");
    std::string scaleText;
    app.add_option("--scale", scaleText,
                   "Draw every picture N times larger from the same drawing (1, the default, 2 "
                   "or 4; the font stays as it is)")
        ->type_name("N");
    app.add_option("--icon", iconDir,
                   "Write the program's icon (canopy.svg, canopy.png) into DIR instead of the data")
        ->type_name("DIR");
    app.set_version_flag("--version", std::string(kProgram) + " " + canopy::kVersionText);
    // Words it does not know are named after parsing, in the tool's own words.
    app.allow_extras();
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        std::fputs(app.help().c_str(), stderr);
        return 2;
    }
    for (const std::string& extra : app.remaining()) {
        if (!extra.empty() && extra[0] == '-')
            return usageError(app, "unknown option \"" + extra + "\"");
        return usageError(app, "one output folder only");
    }
    if (app.count("--icon") && (!outDir.empty() || noMusic || app.count("--music-seconds")))
        return usageError(app, "--icon writes the icon alone: no OUTDIR, --no-music or "
                               "--music-seconds with it");
    if (app.count("--icon") && app.count("--scale"))
        return usageError(app, "--icon writes the icon alone: no --scale with it");
    if (app.count("--icon") && iconDir.empty())
        return usageError(app, "--icon wants a folder");
    if (app.count("--icon")) {
        datagen::Output out(iconDir);
        if (!overwrite && !nothingInTheWay(out, {datagen::kIconSvg, datagen::kIconPng}))
            return 2;
        if (!out.prepare("") || !datagen::writeIcon(out)) {
            out.report();
            return 1;
        }
        return 0;
    }
    if (outDir.empty())
        return usageError(app, "OUTDIR is required");
    if (app.count("--scale")) {
        int scale = 0;
        for (int allowed : datagen::kPictureScales)
            if (scaleText == std::to_string(allowed))
                scale = allowed;
        if (scale == 0) {
            canopy::reportFile(kProgram, "--scale wants 1, 2 or 4");
            return 2;
        }
        datagen::setPictureScale(scale);
    }
    double musicSeconds = 0.0;
    if (app.count("--music-seconds")) {
        char* end = nullptr;
        musicSeconds = std::strtod(musicSecondsText.c_str(), &end);
        if (musicSecondsText.empty() || *end || !(musicSeconds > 0.0 && musicSeconds <= 600.0)) {
            canopy::reportFile(kProgram, "--music-seconds wants a number of seconds up to 600");
            return 2;
        }
    }
    const bool music = !noMusic;

    const auto start = std::chrono::steady_clock::now();
    datagen::Output out(outDir);
    std::vector<std::string> names(std::begin(canopy::files::kDataFiles),
                                   std::end(canopy::files::kDataFiles));
    if (music)
        names.push_back(canopy::files::kMusic);
    if (!overwrite && !nothingInTheWay(out, names))
        return 2;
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
