// How long startMusic takes on a 3-minute MP3 (the first frame waits for it), from
// the start and with a --start offset near the end, on whatever output the machine
// has. Prints figures; the MP3 is encoded with lame into a folder of its own under TMPDIR.
#include "bench_common.h"
#include "driver/score/music.h"
#include "sound/sound_player.h"
#include "sound/sound_system.h"
#include "support/sound_test_mp3.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

void measure(const char* label, const std::string& mp3, double offset, int runs) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        canopy::resetMusicState();
        canopy::setMusicStartOffset(offset);
        auto t0 = std::chrono::steady_clock::now();
        bool ok = startMusic(mp3.c_str());
        auto t1 = std::chrono::steady_clock::now();
        if (!ok)
            std::printf("%s: startMusic failed\n", label);
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        stopMusic();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("startMusic %-22s runs %d  min %.2f ms  median %.2f ms  max %.2f ms\n", label, runs,
                ms.front(), ms[ms.size() / 2], ms.back());
}

// The layer's own steps, to tell the output's start-up from the stream's.
void breakdown(const std::string& mp3, double offset, int runs) {
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    std::vector<double> init, stream;
    for (int i = 0; i < runs; ++i) {
        canopy::SoundPlayer sound;
        auto t0 = Clock::now();
        sound.init(44100, 32, 0);
        auto t1 = Clock::now();
        canopy::SoundStream* s = sound.openStream(mp3.c_str(), 304, 0, 0);
        if (offset > 0)
            sound.seekStream(s, offset);
        sound.playStream(canopy::kSoundAnyChannel, s, nullptr, false);
        auto t2 = Clock::now();
        init.push_back(ms(t0, t1));
        stream.push_back(ms(t1, t2));
        sound.close();
    }
    std::sort(init.begin(), init.end());
    std::sort(stream.begin(), stream.end());
    std::printf("  of which output init        median %.2f ms  max %.2f ms\n",
                init[init.size() / 2], init.back());
    std::printf("  of which open+seek+play     median %.2f ms  max %.2f ms  (offset %.0f s)\n",
                stream[stream.size() / 2], stream.back(), offset);
}

} // namespace

int main(int argc, char** argv) {
    if (canopy_bench::askedForHelp(
            argc, argv,
            "usage: bench_sound_startup\n"
            "Times startMusic on a 3-minute MP3 (encoded with lame into a folder under TMPDIR), "
            "from the start and with --start 170, on the machine's sound output.\n"))
        return 0;
    const canopy_bench::ScratchFolder scratch("bench_sound_startup");
    if (scratch.path().empty()) {
        std::fprintf(stderr, "bench_sound_startup: cannot make a folder under TMPDIR\n");
        return 1;
    }
    std::string mp3 = canopy_test::musicLikeMp3(scratch.path(), 180);
    if (mp3.empty()) {
        std::fprintf(stderr, "bench_sound_startup: lame could not encode the test music\n");
        return 1;
    }
    std::printf("file %s (%.1f MB, 180 s stereo 44100 Hz)\n", mp3.c_str(),
                static_cast<double>(std::filesystem::file_size(mp3)) / 1e6);

    // Which output this machine gives (the first init may print the sound-off line).
    canopy::SoundPlayer probe;
    probe.init(44100, 32, 0);
    std::printf("output: %s\n", probe.silent() ? "silent steady-clock fallback" : "SDL device");
    probe.close();

    const int runs = 15;
    measure("from the start", mp3, 0.0, runs);
    breakdown(mp3, 0.0, runs);
    measure("with --start 170", mp3, 170.0, runs);
    breakdown(mp3, 170.0, runs);
    return 0;
}
