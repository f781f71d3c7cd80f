// The sound layer: a small playback API (set-up, init, one MP3 stream on a channel,
// a 512-band spectrum analyser) behind an abstract interface, so the music module
// can be tested against a recording fake. The real one is SoundPlayer
// (sound/sound_player.h): libmpg123 decoding, the pulse, ALSA, SDL2 or silent output
// (sound/output_chain.h); sound/sound_in_use.h says which one the music module uses.
//
// Calls come from one thread (the main thread). Failures return false, null or -1
// and leave a code for lastError(); the codes and their texts are in sound_errors.h.
#pragma once

#include "audio/audio_analysis.h" // kSpectrumBands
#include "sound/sound_errors.h"

#include <string>

namespace canopy {

struct SoundStream; // an opened MP3 stream; opaque
struct SoundUnit;   // the spectrum analyser unit; opaque

// Outputs for setOutput.
constexpr int kSoundOutputNone = 0;   // silent: the playhead follows a steady clock
constexpr int kSoundOutputSystem = 2; // the system's audio through SDL2 (the default)

constexpr int kSoundDefaultDriver = 0; // setDriver: the system's default device
constexpr int kSoundMixerAuto = 4;     // setMixer: accepted values are 0..6, all one float mixer

// Stream mode bits for openStream. The sample-format bits describe the caller's
// wish only: streams always decode to float and play the file's own channels
// (kSoundModeMono does not fold a stereo file for the listener; the analyser
// always sees the mono mix). Looping is not offered: the bit is refused.
constexpr unsigned kSoundModeLoop = 0x0002;
constexpr unsigned kSoundMode16Bits = 0x0010;
constexpr unsigned kSoundModeMono = 0x0020;
constexpr unsigned kSoundModeSigned = 0x0100;

constexpr int kSoundAnyChannel = -1; // playStream: any free channel

// Where the sound goes, as a person watching is told it.
struct SoundOutputReport {
    std::string name;             // "pulse", "ALSA", "SDL2" or "silent"
    double latencySeconds = -1.0; // what the output reports is still ahead of the
                                  // speaker; -1 when it reports nothing
};

class SoundSystem {
  public:
    virtual ~SoundSystem() = default;

    // Set-up before init; each false with kSoundAlreadyInitialised after it, or
    // kSoundInvalidParameter for a value the layer does not know.
    virtual bool setBufferSize(int milliseconds) = 0; // total output latency wished
    virtual bool setOutput(int output) = 0;           // kSoundOutput*
    virtual bool setDriver(int driver) = 0;           // kSoundDefaultDriver only
    virtual bool setMixer(int mixer) = 0;

    // Opens the output at `mixRate` Hz. With no audio device it falls back to the
    // silent output, prints one line saying so, and still succeeds.
    virtual bool init(int mixRate, int maxChannels, unsigned flags) = 0;

    // Code of the last call's failure, kSoundOk after a success.
    virtual int lastError() = 0;

    // The last failure in words, beyond its code: for openStream, why the file will
    // not play ("cannot open it (No such file or directory)", "not an MP3 stream",
    // "no audio in it: only a tag"), without the file's name. Empty when the layer
    // has nothing to add to the code's text.
    virtual std::string lastErrorDetail() { return {}; }

    // Opens an MP3 file for streaming from its start; `offset` and `length` must be
    // 0 (the whole file). Null on failure: kSoundFileNotFound, kSoundFileFormat.
    virtual SoundStream* openStream(const char* fileName, unsigned mode, int offset,
                                    int length) = 0;

    // Positions a stream that is not yet playing at decoded frame
    // round(seconds * file rate), exactly. False when the music is shorter.
    virtual bool seekStream(SoundStream* stream, double seconds) = 0;

    // Plays the stream on `channel` (kSoundAnyChannel or 0: the layer has one
    // channel); `unit` must be null. Returns the channel, or -1.
    virtual int playStream(int channel, SoundStream* stream, SoundUnit* unit, bool startPaused) = 0;

    virtual bool setPaused(int channel, bool paused) = 0;

    // Seconds of the stream on `channel` heard since it began to play (a seek
    // counts from there): 0 until its first sample leaves the output, then at the
    // pace of what is heard. -1 when nothing plays there or the layer cannot tell.
    virtual double heardSeconds(int /*channel*/) { return -1.0; }
    // Silences what the listener hears, or lets it be heard again; the stream, its
    // playhead and the analyser go on unchanged. False when the layer cannot.
    virtual bool setMuted(bool muted) {
        (void)muted;
        return false;
    }

    // The analyser unit (always the same one) and its switch.
    virtual SoundUnit* fftUnit() = 0;
    virtual bool setUnitActive(SoundUnit* unit, bool active) = 0;

    // 512 magnitudes (0..1) of what is heard now, band k centred on k * 44100 / 1024
    // Hz: all zero when nothing plays or the analyser is off; null before init.
    // Valid until the next call.
    virtual const float* spectrum() = 0;

    // The output in use and its latency; "silent" before init and for a layer
    // with no device.
    virtual SoundOutputReport outputReport() { return {"silent", -1.0}; }

    virtual void freeUnit(SoundUnit* unit) = 0;        // switches the analyser off
    virtual void closeStream(SoundStream* stream) = 0; // stops it first if it plays
    virtual void close() = 0;                          // closes the output and streams
};

// Shifts the audible playhead that the real layer's analyser reads by `seconds`
// (positive: the picture waits for the sound), for outputs whose latency nobody
// reports. 0 until set; main thread.
void setAudioVisualOffset(double seconds);
double audioVisualOffset();

// How long a frame's picture takes from reading the spectrum to being seen
// (platform/picture_lead.h): the analyser reads the sound that will be heard
// then, so the picture shows each note while it sounds. 0 until set; main thread.
void setPictureLead(double seconds);
double pictureLead();

} // namespace canopy
