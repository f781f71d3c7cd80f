// WebAudioSound (web_audio_sound.h): the C++ half; the JavaScript half is
// web_audio.js, reached through EM_JS. Needs Emscripten and audio_analysis.h.
#include "sound/web/web_audio_sound.h"

#include "audio/audio_analysis.h"
#include "sound/sound_in_use.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

// clang-format off
EM_JS(int, canopyAudioEnsure, (), { return Module.canopyAudio.ensure() ? 1 : 0; });
// The bytes reach decode as a view of the wasm heap, not a copy. They belong to a local vector of
// openStream and are gone once it returns, so decode has to take what it needs before it first
// waits.
EM_JS(void, canopyAudioDecode, (const char* name, const unsigned char* bytes, int size), {
    var file = UTF8ToString(name);
    Module.canopyAudio.decode(file, HEAPU8.subarray(bytes, bytes + size)).catch(function (e) {
        // A rejected decode shows up here after openStream has already reported success, so it
        // never reaches lastError().
        console.warn(file + ': the browser cannot decode it (' + e + '); playing without sound');
    });
});
EM_JS(void, canopyAudioPlay, (const char* name, double seconds), {
    Module.canopyAudio.play(UTF8ToString(name), seconds);
});
EM_JS(void, canopyAudioStop, (), { Module.canopyAudio.stop(); });
EM_JS(double, canopyAudioHeard, (), { return Module.canopyAudio.heard(); });
EM_JS(double, canopyAudioLatency, (), { return Module.canopyAudio.latency(); });
EM_JS(void, canopyAudioMute, (int muted), { Module.canopyAudio.mute(muted != 0); });
// clang-format on

namespace canopy {

// This layer's own definition of the opaque type. sound_stream.h defines a different struct of the
// same name, so one program can't hold both.
struct SoundStream {
    std::string name;
    double offset = 0.0; // seconds of the music skipped (a seek)
    // Borrowed from mixes_, whose entry must outlive the stream.
    const std::vector<float>* mix = nullptr;
};

// Empty because only its address counts: callers hand back the pointer from fftUnit() and it is
// compared with theUnit.
struct SoundUnit {};

namespace {
SoundUnit theUnit;
} // namespace

bool WebAudioSound::setBufferSize(int) {
    return initialised_ ? fail(kSoundAlreadyInitialised) : ok();
}

bool WebAudioSound::setOutput(int) {
    return initialised_ ? fail(kSoundAlreadyInitialised) : ok();
}

bool WebAudioSound::setDriver(int driver) {
    if (initialised_)
        return fail(kSoundAlreadyInitialised);
    return driver == kSoundDefaultDriver ? ok() : fail(kSoundInvalidParameter);
}

bool WebAudioSound::setMixer(int mixer) {
    if (initialised_)
        return fail(kSoundAlreadyInitialised);
    return mixer >= 0 && mixer <= 6 ? ok() : fail(kSoundInvalidParameter);
}

// The arguments are ignored. When the browser side gives no audio, the layer stays uninitialised,
// so set-up calls and another init are still accepted.
bool WebAudioSound::init(int, int, unsigned) {
    if (initialised_)
        return fail(kSoundAlreadyInitialised);
    if (!canopyAudioEnsure())
        return fail(kSoundInitFailed);
    initialised_ = true;
    return ok();
}

SoundStream* WebAudioSound::openStream(const char* fileName, unsigned mode, int offset,
                                       int length) {
    if (!initialised_) {
        fail(kSoundNotInitialised);
        return nullptr;
    }
    if (!fileName || offset != 0 || length != 0 || (mode & kSoundModeLoop)) {
        fail(kSoundInvalidParameter);
        return nullptr;
    }
    // Mixes are cached by file name, so opening the same name again neither reads nor decodes the
    // file, and a change on disk goes unnoticed.
    auto found = mixes_.find(fileName);
    if (found == mixes_.end()) {
        std::ifstream in(fileName, std::ios::binary);
        if (!in) {
            detail_.clear();
            fail(kSoundFileNotFound);
            return nullptr;
        }
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
        std::vector<float> mix;
        std::string error;
        // Decoded here, before returning, for the analyser. A file that fails is not cached and
        // never goes to the browser.
        if (!decodeMonoMix(fileName, mix, error)) {
            fail(kSoundFileFormat);
            detail_ = error;
            return nullptr;
        }
        // The browser decodes the same file separately for the listener, and nothing here waits
        // for it.
        canopyAudioDecode(fileName, bytes.data(), static_cast<int>(bytes.size()));
        found = mixes_.emplace(fileName, std::move(mix)).first;
    }
    auto* stream = new SoundStream{fileName, 0.0, &found->second};
    streams_.push_back(stream);
    ok();
    return stream;
}

// A paused stream still counts as playing and is refused, because its offset feeds the resume
// position and the spectrum.
bool WebAudioSound::seekStream(SoundStream* stream, double seconds) {
    if (!stream || stream == playing_)
        return fail(kSoundInvalidParameter);
    stream->offset = std::max(0.0, seconds);
    // At 44100 Hz, an offset of 10 s needs a mix of at least 441000 samples.
    if (static_cast<double>(stream->mix->size()) < stream->offset * kAnalysisRate)
        return fail(kSoundInvalidParameter);
    return ok();
}

void WebAudioSound::playFrom(double seconds) {
    canopyAudioPlay(playing_->name.c_str(), seconds);
}

int WebAudioSound::playStream(int channel, SoundStream* stream, SoundUnit* unit, bool startPaused) {
    if (!stream || unit || (channel != kSoundAnyChannel && channel != 0)) {
        fail(kSoundInvalidParameter);
        return -1;
    }
    // The stream replaced here stays open in streams_ until closeStream or close.
    if (playing_)
        canopyAudioStop();
    playing_ = stream;
    heardBefore_ = 0.0;
    paused_ = startPaused;
    if (!paused_)
        playFrom(stream->offset);
    ok();
    return 0;
}

// Pausing stops the browser's playback and banks the seconds heard; resuming plays afresh from
// offset plus that bank. With offset 30 and 12.5 s heard, it resumes at 42.5, and 3 s later
// heardSeconds gives 15.5. Repeating the current state does nothing, or a second pause would bank
// the stretch twice.
bool WebAudioSound::setPaused(int channel, bool paused) {
    if (channel != 0 || !playing_)
        return fail(kSoundInvalidParameter);
    if (paused != paused_) {
        if (paused) {
            heardBefore_ += std::max(0.0, canopyAudioHeard());
            canopyAudioStop();
        } else {
            playFrom(playing_->offset + heardBefore_);
        }
        paused_ = paused;
    }
    return ok();
}

double WebAudioSound::heardSeconds(int channel) {
    if (channel != 0 || !playing_)
        return -1.0;
    if (paused_)
        return heardBefore_;
    return heardBefore_ + std::max(0.0, canopyAudioHeard());
}

bool WebAudioSound::setMuted(bool muted) {
    canopyAudioMute(muted ? 1 : 0);
    return ok();
}

SoundUnit* WebAudioSound::fftUnit() {
    return &theUnit;
}

bool WebAudioSound::setUnitActive(SoundUnit* unit, bool active) {
    if (unit != &theUnit)
        return fail(kSoundInvalidParameter);
    unitActive_ = active;
    return ok();
}

const float* WebAudioSound::spectrum() {
    if (!initialised_) {
        fail(kSoundNotInitialised);
        return nullptr;
    }
    std::fill(std::begin(bands_), std::end(bands_), 0.0f);
    if (!unitActive_ || !playing_)
        return bands_;
    // The moment the frame shows: what is heard, ahead by the picture's lead and
    // back by the offset, as the desktop's analyser reads it.
    const double at = playing_->offset + heardSeconds(0) + pictureLead() - audioVisualOffset();
    // With offset 30, 12.5 s heard, a lead of 0.05 and an audio/visual offset of 0.1, the moment
    // is 42.45 s, sample 1872045.
    spectrumAt(*playing_->mix, std::lround(at * kAnalysisRate), bands_);
    return bands_;
}

SoundOutputReport WebAudioSound::outputReport() {
    if (!initialised_)
        return {"silent", -1.0};
    return {"Web Audio", canopyAudioLatency()};
}

// The unit is static, so nothing is released.
void WebAudioSound::freeUnit(SoundUnit* unit) {
    if (unit == &theUnit)
        unitActive_ = false;
}

// The pointer is looked up before it is used, so null or an already closed stream is refused
// without being dereferenced.
void WebAudioSound::closeStream(SoundStream* stream) {
    auto it = std::find(streams_.begin(), streams_.end(), stream);
    if (it == streams_.end()) {
        fail(kSoundInvalidParameter);
        return;
    }
    if (playing_ == stream) {
        canopyAudioStop();
        playing_ = nullptr;
    }
    streams_.erase(it);
    delete stream;
    ok();
}

// Set-up calls and init are accepted again afterwards. The cached mixes and the analyser's switch
// are kept.
void WebAudioSound::close() {
    canopyAudioStop();
    for (SoundStream* stream : streams_)
        delete stream;
    streams_.clear();
    playing_ = nullptr;
    initialised_ = false;
}

SoundSystem& realSoundSystem() {
    static WebAudioSound real;
    return real;
}

} // namespace canopy
