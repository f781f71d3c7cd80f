// One playing MP3 stream of the sound layer: a decoder thread that keeps a ring of
// output frames (at the device's rate and channels) ahead of the audio thread, and
// a history of the mono mix at 44100 Hz for the analyser on the main thread.
#pragma once

#include "audio/music_decoder.h"
#include "audio/resample.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace canopy {

struct SoundStream {
    SoundStream() = default;
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;
    ~SoundStream() { stop(); }

    MusicDecoder decoder;        // opened by the layer's openStream
    std::int64_t startFrame = 0; // decoded frame (file rate) where playback begins

    // Positions playback at decoded frame `frame`; only before start().
    bool seek(std::int64_t frame);

    // Builds the pipeline for an output of `deviceRate` Hz and `deviceChannels`,
    // decodes a first stretch on the calling thread, so playback begins without a
    // gap, then starts the decoder thread.
    void start(int deviceRate, int deviceChannels);
    bool started() const { return started_; }
    void stop(); // ends and joins the decoder thread

    // Audio thread: up to `frames` interleaved frames into `out`; the count given.
    long pull(float* out, long frames);

    // Main thread. Positions are output frames since playback began (fractions
    // allowed); analysis indices count 44100 Hz samples from the music's start.
    std::int64_t analysisIndex(double outputFrames) const;
    bool finishedAt(double outputFrames) const; // the last frame has been heard
    double musicSeconds(double outputFrames) const {
        return (static_cast<double>(firstOutput_) + outputFrames) / deviceRate_;
    }
    // The kSpectrumWindow mono samples ending before analysis index `end`; zeros
    // where there is no music.
    void window(std::int64_t end, float* samples);

  private:
    bool decodeChunk(); // false at the end of the music
    void run();
    std::int64_t freeFrames() const;

    int fileRate_ = 0;
    int fileChannels_ = 0;
    int deviceRate_ = 0;
    int deviceChannels_ = 0;
    std::int64_t firstOutput_ = 0; // output resampler index of startFrame
    bool started_ = false;

    // Output ring, single producer (decoder) and single consumer (audio thread).
    std::vector<float> ring_; // interleaved device frames
    std::int64_t ringFrames_ = 0;
    std::atomic<std::int64_t> written_{0}; // frames since playback began
    std::atomic<std::int64_t> read_{0};
    std::atomic<bool> ended_{false}; // written_ is final

    // Mono mix at 44100 Hz for the analyser, guarded by historyLock_.
    std::mutex historyLock_;
    std::vector<float> history_;    // ring, kHistorySize samples
    std::int64_t historyFirst_ = 0; // analysis index of the first sample made
    std::int64_t historyEnd_ = 0;   // analysis index after the last one

    std::vector<Resampler> resamplers_; // [0] output, [1] analysis
    std::vector<float> fileFrames_, mono_, outFrames_, monoOut_;

    std::thread thread_;
    std::mutex wakeLock_;
    std::condition_variable wake_;
    bool stopping_ = false; // guarded by wakeLock_
};

} // namespace canopy
