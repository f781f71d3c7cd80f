// The music module: starts the soundtrack through the sound layer with its analyser
// on, and closes it at exit. Needs sound/sound_in_use.h (the layer in use).
#include "driver/music.h"

#include "facts/data_files.h"
#include "platform/report.h"
#include "sound/sound_in_use.h"
#include "sound/sound_system.h"

#include <string>

namespace {

bool soundReady = false;
canopy::SoundStream* musicStream = nullptr;
int musicChannel = -1;
canopy::SoundUnit* fftUnit = nullptr;
double musicStartOffset = 0.0;                   // seconds of music skipped by the next startMusic
std::string chosenMusic = canopy::files::kMusic; // what loadDemo plays
std::string playingFile;                         // what startMusic was given, for restarts
bool musicPaused = false;

// Mode 304 asks for 16-bit signed mono; the layer keeps the file's own channels
// for the listener and gives the analyser the mono mix.
constexpr unsigned kStreamMode =
    canopy::kSoundMode16Bits | canopy::kSoundModeSigned | canopy::kSoundModeMono;
static_assert(kStreamMode == 304);

canopy::SoundSystem& sound() {
    return canopy::soundSystem();
}

void errorReport() {
    canopy::reportText(canopy::soundErrorText(sound().lastError()));
}

// A soundtrack that will not play is named once with the reason: the presentation
// then runs silently, and a viewer must not take that for the intended show.
void reportSilentRun(const char* fileName, const char* what) {
    std::string why = sound().lastErrorDetail();
    if (why.empty())
        why = std::string(what) + " (" + canopy::soundErrorText(sound().lastError()) + ")";
    canopy::reportFile(fileName, "%s; playing without sound", why.c_str());
}

} // namespace

bool startMusic(const char* fileName) {
    musicChannel = -1;
    soundReady = false;
    musicStream = nullptr;
    playingFile = fileName ? fileName : "";

    if (!sound().setBufferSize(200))
        errorReport();
    if (!sound().setOutput(canopy::kSoundOutputSystem))
        errorReport();
    if (!sound().setDriver(canopy::kSoundDefaultDriver))
        errorReport();
    if (!sound().setMixer(canopy::kSoundMixerAuto))
        errorReport();
    if (!sound().init(44100, 32, 0)) {
        errorReport();
        return false;
    }
    soundReady = true;

    musicStream = sound().openStream(fileName, kStreamMode, 0, 0);
    if (!musicStream) {
        reportSilentRun(fileName, "cannot open it");
        return false;
    }
    // --start: an offset past the end leaves the stream silent, which is what that
    // demo time should sound like.
    if (musicStartOffset > 0.0)
        sound().seekStream(musicStream, musicStartOffset);
    musicChannel = sound().playStream(canopy::kSoundAnyChannel, musicStream, nullptr, false);
    if (musicChannel == -1) {
        reportSilentRun(fileName, "cannot play it");
        return false;
    }
    sound().setPaused(musicChannel, false);
    fftUnit = sound().fftUnit();
    sound().setUnitActive(fftUnit, true);
    return true;
}

void setMusicStartOffset(double seconds) {
    musicStartOffset = seconds > 0.0 ? seconds : 0.0;
}

const float* musicSpectrum() {
    if (soundReady)
        return sound().spectrum();
    return nullptr;
}

void stopMusic() {
    if (!soundReady)
        return;
    if (musicChannel != -1)
        sound().setPaused(musicChannel, true);
    if (fftUnit)
        sound().freeUnit(fftUnit);
    if (musicStream)
        sound().closeStream(musicStream);
    sound().close();
}

void resetMusicState() {
    soundReady = false;
    musicStream = nullptr;
    musicChannel = -1;
    fftUnit = nullptr;
    musicStartOffset = 0.0;
    chosenMusic = canopy::files::kMusic;
    playingFile.clear();
    musicPaused = false;
}

void setMusicFile(const std::string& fileName) {
    chosenMusic = fileName;
}

const char* musicFile() {
    return chosenMusic.c_str();
}

void restartMusic(double seconds) {
    setMusicStartOffset(seconds);
    if (!soundReady)
        return;
    if (musicStream)
        sound().closeStream(musicStream); // stops it first
    musicStream = nullptr;
    musicChannel = -1;
    // The same steps as startMusic after the layer is up, quiet on failure as it is.
    musicStream = sound().openStream(playingFile.c_str(), kStreamMode, 0, 0);
    if (!musicStream)
        return;
    if (musicStartOffset > 0.0)
        sound().seekStream(musicStream, musicStartOffset);
    musicChannel = sound().playStream(canopy::kSoundAnyChannel, musicStream, nullptr, musicPaused);
    if (musicChannel != -1 && !musicPaused)
        sound().setPaused(musicChannel, false);
}

void pauseMusic(bool paused) {
    musicPaused = paused;
    if (musicChannel != -1)
        sound().setPaused(musicChannel, paused);
}
