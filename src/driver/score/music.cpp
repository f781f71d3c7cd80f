// The music module: starts the soundtrack through the sound layer with its analyser
// on, and closes it at exit. Needs the layer in use (sound/sound_in_use.h).
#include "driver/score/music.h"

#include "audio/adaptive_levels.h"
#include "audio/audio_analysis.h"
#include "driver/score/demo_time.h"
#include "driver/score/score_state.h"
#include "driver/score/spectrum_source.h"
#include "platform/clock.h"
#include "platform/report.h"
#include "sound/sound_in_use.h"
#include "sound/sound_system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace {

// The module's state as the design names it; the project's choices are
// canopy::scoreState.music.
bool soundReady = false;
canopy::SoundStream* musicStream = nullptr;
int musicChannel = -1;
canopy::SoundUnit* fftUnit = nullptr;

canopy::MusicChoice& choice() {
    return canopy::scoreState.music;
}

// Mode 304 asks for 16-bit signed mono; the layer keeps the file's own channels
// for the listener and gives the analyser the mono mix.
constexpr unsigned kStreamMode =
    canopy::kSoundMode16Bits | canopy::kSoundModeSigned | canopy::kSoundModeMono;
static_assert(kStreamMode == 304);

canopy::SoundSystem& sound() {
    return canopy::soundSystem();
}

// The channel is held by a pause, and away from real time.
bool channelHeld() {
    return choice().paused || choice().offSpeed;
}

// The whole music decoded once, for the speed and the levels; a file that does
// not decode leaves it empty (the off-speed spectrum silent, the levels fixed).
void decodeMix() {
    if (choice().mixDecoded)
        return;
    choice().mixDecoded = true;
    std::string error;
    if (!canopy::decodeMonoMix(choice().playing, choice().mix, error))
        choice().mix.clear();
}

// The moment of the music the analyser reads: what is heard, ahead by the
// picture's lead and back by the offset (sound_system.h); away from real speed,
// the demo time, as the spectrum is read there.
double analysedSeconds() {
    const double t = canopy::demoTime();
    if (choice().offSpeed)
        return t;
    return t + canopy::pictureLead() - canopy::audioVisualOffset();
}

// The music as it is heard: the layer's analyser at the heard playhead; away
// from real speed, where the stream is held silent, the decoded file at the
// demo time, as a recording reads it.
class HeardSpectrum final : public canopy::SpectrumSource {
  public:
    const float* bands() override {
        if (!soundReady)
            return nullptr;
        if (!choice().offSpeed)
            return sound().spectrum();
        return offSpeed_.bands();
    }

  private:
    canopy::DecodedSpectrum offSpeed_{choice().mix, [] { return canopy::demoTime(); }};
};

HeardSpectrum& heardSpectrum() {
    static HeardSpectrum heard;
    return heard;
}

// With adaptive levels, the music as heard with its trigger bands read through
// them at the moment the analyser reads; worked out when the music starts.
std::optional<canopy::AdaptiveLevels> levels;
std::optional<canopy::LevelledSpectrum> levelledHeard;

void prepareLevels() {
    levelledHeard.reset();
    levels.reset();
    if (choice().levels != canopy::LevelsMode::Adaptive)
        return;
    decodeMix();
    if (choice().mix.empty())
        return;
    levels.emplace(choice().mix, choice().sensitivity);
    levelledHeard.emplace(heardSpectrum(), *levels, analysedSeconds);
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
    choice().playing = fileName ? fileName : "";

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
    if (choice().startOffset > 0.0)
        sound().seekStream(musicStream, choice().startOffset);
    musicChannel = sound().playStream(canopy::kSoundAnyChannel, musicStream, nullptr, false);
    if (musicChannel == -1) {
        reportSilentRun(fileName, "cannot play it");
        return false;
    }
    sound().setPaused(musicChannel, false);
    fftUnit = sound().fftUnit();
    sound().setUnitActive(fftUnit, true);
    prepareLevels();
    return true;
}

void canopy::setMusicStartOffset(double seconds) {
    choice().startOffset = seconds > 0.0 ? seconds : 0.0;
}

const float* musicSpectrum() {
    if (canopy::SpectrumSource* chosen = canopy::chosenSpectrum())
        return chosen->bands();
    if (levelledHeard)
        return levelledHeard->bands();
    return heardSpectrum().bands();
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

double canopy::musicHeardSeconds() {
    if (!soundReady || musicChannel == -1)
        return -1.0;
    return sound().heardSeconds(musicChannel);
}

bool canopy::musicHeld() {
    return channelHeld();
}

std::string canopy::musicOutput() {
    if (!soundReady)
        return "silent";
    canopy::SoundOutputReport out = sound().outputReport();
    if (out.name == "silent")
        return out.name;
    if (out.latencySeconds < 0.0)
        return out.name + ", latency not reported";
    return out.name + ", latency " + std::to_string(std::lround(out.latencySeconds * 1000.0)) +
           " ms";
}

void canopy::resetMusicState() {
    soundReady = false;
    musicStream = nullptr;
    musicChannel = -1;
    fftUnit = nullptr;
    levelledHeard.reset();
    levels.reset();
}

void canopy::setMusicLevels(LevelsMode mode, double sensitivity) {
    choice().levels = mode;
    choice().sensitivity = std::clamp(sensitivity, kMinSensitivity, kMaxSensitivity);
}

void canopy::setMusicFile(const std::string& fileName) {
    choice().file = fileName;
}

const char* canopy::musicFile() {
    return choice().file.c_str();
}

void canopy::restartMusic(double seconds) {
    setMusicStartOffset(seconds);
    if (!soundReady)
        return;
    if (musicStream)
        sound().closeStream(musicStream); // stops it first
    musicStream = nullptr;
    musicChannel = -1;
    // The same steps as startMusic after the layer is up, quiet on failure as it is.
    musicStream = sound().openStream(choice().playing.c_str(), kStreamMode, 0, 0);
    if (!musicStream)
        return;
    if (choice().startOffset > 0.0)
        sound().seekStream(musicStream, choice().startOffset);
    musicChannel =
        sound().playStream(canopy::kSoundAnyChannel, musicStream, nullptr, channelHeld());
    if (musicChannel != -1 && !channelHeld())
        sound().setPaused(musicChannel, false);
}

bool canopy::reloadMusic(double seconds) {
    if (!soundReady || choice().playing.empty())
        return true; // no sound system: the run stays silent whatever the file holds
    const char* fileName = choice().playing.c_str();
    // The new file opens before the old one closes, so one that will not play
    // leaves the music as it was.
    canopy::SoundStream* fresh = sound().openStream(fileName, kStreamMode, 0, 0);
    if (!fresh) {
        std::string why = sound().lastErrorDetail();
        if (why.empty())
            why = canopy::soundErrorText(sound().lastError());
        canopy::reportFile(fileName, "%s; the music loaded before plays on", why.c_str());
        return false;
    }
    if (musicStream)
        sound().closeStream(musicStream);
    musicStream = fresh;
    // The new file's own mix and levels.
    choice().mix.clear();
    choice().mixDecoded = false;
    prepareLevels();
    setMusicStartOffset(seconds);
    if (choice().startOffset > 0.0)
        sound().seekStream(musicStream, choice().startOffset);
    musicChannel =
        sound().playStream(canopy::kSoundAnyChannel, musicStream, nullptr, choice().paused);
    if (musicChannel != -1 && !choice().paused)
        sound().setPaused(musicChannel, false);
    return true;
}

void canopy::pauseMusic(bool paused) {
    choice().paused = paused;
    if (musicChannel != -1)
        sound().setPaused(musicChannel, channelHeld());
}

void canopy::muteMusic(bool muted) {
    choice().muted = muted;
    if (soundReady)
        sound().setMuted(muted);
}

void canopy::setMusicSpeed(double speed, double seconds) {
    const bool offSpeed = speed != 1.0;
    if (offSpeed == choice().offSpeed)
        return;
    choice().offSpeed = offSpeed;
    if (!offSpeed) {
        restartMusic(seconds);
        return;
    }
    if (musicChannel != -1)
        sound().setPaused(musicChannel, true);
    if (soundReady)
        decodeMix();
}
