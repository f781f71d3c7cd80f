// bench_listening DIR|FILE... [--sensitivity S] [--levels fixed|adaptive]: how
// the score follows real music. For each music file (a folder gives its files
// of the common audio formats, sorted), read as canopy --music reads it: per
// trigger band the accents per 10 s in the main sequence's sections against the
// targets (3 to 20, none held over 1 s), the share of sections in target, the
// longest hold, the share of frames with the grain over its level, and where
// Debian's aubio-tools is installed, the share of band 67's accents within
// 50 ms of an onset that aubioonset finds in the same file. A table of all
// files at the end. Needs no display and no sound device.
#include "audio/adaptive_levels.h"
#include "audio/audio_analysis.h"
#include "common/trigger_report.h"
#include "facts/cues.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace tools = canopy::tools;
using canopy::score::kTriggerBands;

constexpr double kOnsetReach = 0.05; // seconds an accent may be from an aubio onset

bool isMusic(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    for (const char* known : {".mp3", ".ogg", ".oga", ".opus", ".flac", ".wav", ".m4a", ".aac"})
        if (ext == known)
            return true;
    return false;
}

std::vector<std::string> musicFiles(const std::vector<std::string>& given) {
    std::vector<std::string> files;
    for (const std::string& g : given) {
        std::error_code ec;
        if (!fs::is_directory(g, ec)) {
            files.push_back(g);
            continue;
        }
        std::vector<std::string> inside;
        for (const auto& entry : fs::directory_iterator(g, ec))
            if (entry.is_regular_file(ec) && isMusic(entry.path()))
                inside.push_back(entry.path().string());
        std::sort(inside.begin(), inside.end());
        files.insert(files.end(), inside.begin(), inside.end());
    }
    return files;
}

// The onsets aubioonset prints for `file`, seconds; empty when it cannot run.
bool aubioOnsets(const std::string& file, std::vector<double>& onsets) {
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = "aubioonset", input = "-i";
    std::vector<char*> argv{program.data(), input.data(), const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "aubioonset", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return false;
    }
    std::FILE* in = fdopen(out[0], "r");
    double t = 0;
    while (in && std::fscanf(in, "%lf", &t) == 1)
        onsets.push_back(t);
    if (in)
        std::fclose(in);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && !onsets.empty();
}

struct FileFigures {
    std::string name;
    double seconds = 0;
    int sections = 0;          // of the main sequence, judged
    int inTarget[2] = {0, 0};  // sections where band 67 / 72 meet their targets
    double per10s[2] = {0, 0}; // their mean accents per 10 s over those sections
    double longest = 0;        // seconds, the longest hold of either
    double grainShare = 0;     // of the main sequence's frames
    double onsetShare = -1;    // band 67's accents near an aubio onset; -1 unknown
    int accents = 0;           // band 67's accents in the whole file
};

FileFigures measure(const std::string& file, canopy::AdaptiveLevels* levels,
                    const std::vector<float>& mono) {
    FileFigures f;
    f.name = fs::path(file).filename().string();
    f.seconds = static_cast<double>(mono.size()) / canopy::kAnalysisRate;
    const tools::TriggerTrace trace = tools::traceTriggers(mono, levels);
    const auto stats = tools::summariseTriggers(trace, mono, tools::scoreSections(f.seconds));
    double grainFrames = 0, frames = 0;
    for (const tools::SectionStats& s : stats) {
        if (s.section.end <= canopy::score::kCirclesFrom ||
            s.section.start >= canopy::score::kCreditsFrom)
            continue;
        ++f.sections;
        const double length = s.section.end - s.section.start;
        for (int b = 0; b < 2; ++b) {
            const tools::BandStats& band = s.bands[static_cast<size_t>(b)];
            f.per10s[b] += band.accentsPer10s;
            f.longest = std::max(f.longest, band.longestRun);
            f.inTarget[b] += band.accentsPer10s >= tools::kFewestAccentsPer10s &&
                             band.accentsPer10s <= tools::kMostAccentsPer10s &&
                             band.longestRun <= tools::kLongestAccent;
        }
        grainFrames += s.bands[tools::kGrainIndex].fractionOver * length;
        frames += length;
    }
    for (int b = 0; b < 2; ++b)
        f.per10s[b] = f.sections ? f.per10s[b] / f.sections : 0;
    f.grainShare = frames > 0 ? grainFrames / frames : 0;

    std::vector<double> accents;
    for (const tools::TracedAccent& a : tools::tracedAccents(trace))
        if (a.band == kTriggerBands[0].band)
            accents.push_back(a.seconds);
    f.accents = static_cast<int>(accents.size());
    std::vector<double> onsets;
    if (!accents.empty() && aubioOnsets(file, onsets)) {
        int near = 0;
        for (double a : accents) {
            auto it = std::lower_bound(onsets.begin(), onsets.end(), a - kOnsetReach);
            near += it != onsets.end() && *it <= a + kOnsetReach;
        }
        f.onsetShare = static_cast<double>(near) / static_cast<double>(accents.size());
    }
    return f;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"How the score's accents follow real music, file by file", "bench_listening"};
    std::vector<std::string> given;
    double sensitivity = 1.0;
    std::string levelsName = "adaptive";
    app.add_option("DIR|FILE", given, "Music files, or folders of them")->required();
    app.add_option("--sensitivity", sensitivity, "Sensitivity of the adaptive levels")
        ->check(CLI::Range(canopy::kMinSensitivity, canopy::kMaxSensitivity));
    app.add_option("--levels", levelsName, "fixed or adaptive")
        ->check(CLI::IsMember({"fixed", "adaptive"}));
    CLI11_PARSE(app, argc, argv);

    const std::vector<std::string> files = musicFiles(given);
    std::printf("bench_listening: %zu files, levels %s, sensitivity %g; targets per 10 s: %g to "
                "%g, none held over %g s\n\n",
                files.size(), levelsName.c_str(), sensitivity, tools::kFewestAccentsPer10s,
                tools::kMostAccentsPer10s, tools::kLongestAccent);
    std::printf("%-34s %7s %5s %13s %13s %8s %7s %9s\n", "file", "seconds", "sect", "67 /10s in",
                "72 /10s in", "longest", "grain", "on onset");
    std::vector<FileFigures> all;
    for (const std::string& file : files) {
        std::vector<float> mono;
        std::string error;
        if (!canopy::decodeMonoMix(file, mono, error)) {
            std::printf("%-34s %s\n", fs::path(file).filename().string().c_str(), error.c_str());
            continue;
        }
        std::unique_ptr<canopy::AdaptiveLevels> levels;
        if (levelsName == "adaptive")
            levels = std::make_unique<canopy::AdaptiveLevels>(mono, sensitivity);
        const FileFigures f = measure(file, levels.get(), mono);
        char onset[16] = "-";
        if (f.onsetShare >= 0)
            std::snprintf(onset, sizeof onset, "%.0f%%", 100 * f.onsetShare);
        std::printf("%-34.34s %7.1f %5d %6.1f %2d/%-3d %6.1f %2d/%-3d %6.2fs %6.1f%% %9s\n",
                    f.name.c_str(), f.seconds, f.sections, f.per10s[0], f.inTarget[0], f.sections,
                    f.per10s[1], f.inTarget[1], f.sections, f.longest, 100 * f.grainShare, onset);
        std::fflush(stdout);
        all.push_back(f);
    }
    int sections = 0, inTarget[2] = {0, 0}, accents = 0;
    double longest = 0, onsetNear = 0;
    int onsetAccents = 0;
    for (const FileFigures& f : all) {
        sections += f.sections;
        inTarget[0] += f.inTarget[0];
        inTarget[1] += f.inTarget[1];
        longest = std::max(longest, f.longest);
        accents += f.accents;
        if (f.onsetShare >= 0) {
            onsetNear += f.onsetShare * f.accents;
            onsetAccents += f.accents;
        }
    }
    std::printf("\nall %zu files: %d main-sequence sections; band 67 in target in %.0f%%, band 72 "
                "in %.0f%%; longest hold %.2f s; ",
                all.size(), sections, sections ? 100.0 * inTarget[0] / sections : 0.0,
                sections ? 100.0 * inTarget[1] / sections : 0.0, longest);
    if (onsetAccents > 0)
        std::printf("band 67's accents within %.0f ms of an aubio onset: %.0f%% of %d\n",
                    kOnsetReach * 1000, 100.0 * onsetNear / onsetAccents, onsetAccents);
    else if (accents == 0)
        std::printf("no accents of band 67 to compare with onsets\n");
    else
        std::printf("no aubio onsets (install aubio-tools to compare)\n");
    return 0;
}
