// The stream pipeline: decode (libmpg123) -> resample to the device and to 44100 Hz
// -> output ring and analysis history. Needs a decoder already opened.
#include "sound/sound_stream.h"

#include "audio/audio_analysis.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace canopy {
namespace {
constexpr long kChunkFrames = 1152;            // one MPEG frame of decoding at a time
constexpr std::int64_t kRingSeconds = 2;       // how far decoding runs ahead of output
constexpr std::int64_t kHistorySize = 1 << 18; // ~6 s at 44100 Hz, more than the ring
constexpr std::int64_t kPreroll = 2048;        // frames decoded before a seek point
constexpr std::int64_t kPrefillFrames = 8192;  // decoded before start() returns
} // namespace

bool SoundStream::seek(std::int64_t frame) {
    if (started_ || frame < 0)
        return false;
    // The analyser looks back a window before the playhead, so decoding starts a
    // little earlier; output frames before `frame` are dropped, not played.
    std::int64_t from = std::max<std::int64_t>(0, frame - kPreroll);
    if (!decoder.seek(frame) || !decoder.seek(from)) {
        decoder.seek(from);
        startFrame = frame;
        ended_ = true;
        return false;
    }
    startFrame = frame;
    return true;
}

void SoundStream::start(int deviceRate, int deviceChannels) {
    if (started_)
        return;
    started_ = true;
    fileRate_ = decoder.rate();
    fileChannels_ = decoder.channels();
    deviceRate_ = deviceRate;
    deviceChannels_ = deviceChannels;
    std::int64_t from = std::max<std::int64_t>(0, startFrame - kPreroll);
    resamplers_.emplace_back(fileRate_, deviceRate_, fileChannels_, from);
    resamplers_.emplace_back(fileRate_, kAnalysisRate, 1, from);
    // Output index of startFrame: the first index at or after it.
    firstOutput_ = Resampler(fileRate_, deviceRate_, 1, startFrame).nextOutputIndex();
    historyFirst_ = historyEnd_ = resamplers_[1].nextOutputIndex();
    history_.assign(kHistorySize, 0.0f);
    ringFrames_ = kRingSeconds * deviceRate_;
    ring_.assign(static_cast<size_t>(ringFrames_ * deviceChannels_), 0.0f);
    fileFrames_.resize(static_cast<size_t>(kChunkFrames * fileChannels_));
    mono_.resize(kChunkFrames);

    if (ended_.load()) // seeked past the end: nothing to play
        return;
    while (written_.load() < kPrefillFrames && decodeChunk()) {
    }
    if (!ended_.load())
        thread_ = std::thread([this] { run(); });
}

void SoundStream::stop() {
    {
        std::lock_guard lock(wakeLock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

std::int64_t SoundStream::freeFrames() const {
    return ringFrames_ -
           (written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
}

void SoundStream::run() {
    // Room for the largest chunk the output resampler can make from one read.
    const std::int64_t room =
        kChunkFrames * deviceRate_ / std::max(1, fileRate_) + 2 * deviceRate_ / 100 + 64;
    for (;;) {
        {
            std::unique_lock lock(wakeLock_);
            if (stopping_)
                return;
            if (freeFrames() < room) {
                // The audio thread takes no locks, so poll at a pace well inside the ring.
                wake_.wait_for(lock, std::chrono::milliseconds(10));
                continue;
            }
        }
        if (!decodeChunk())
            return;
    }
}

bool SoundStream::decodeChunk() {
    long got = decoder.read(fileFrames_.data(), kChunkFrames);
    std::int64_t outIndex = resamplers_[0].nextOutputIndex();
    std::int64_t monoIndex = resamplers_[1].nextOutputIndex();
    outFrames_.clear();
    monoOut_.clear();
    if (got > 0) {
        mixToMono(fileFrames_.data(), got, fileChannels_, mono_.data());
        resamplers_[0].push(fileFrames_.data(), got, outFrames_);
        resamplers_[1].push(mono_.data(), got, monoOut_);
    } else {
        resamplers_[0].finish(outFrames_);
        resamplers_[1].finish(monoOut_);
    }

    {
        std::lock_guard lock(historyLock_);
        for (size_t i = 0; i < monoOut_.size(); ++i)
            history_[static_cast<size_t>((monoIndex + static_cast<std::int64_t>(i)) &
                                         (kHistorySize - 1))] = monoOut_[i];
        historyEnd_ = monoIndex + static_cast<std::int64_t>(monoOut_.size());
    }

    std::int64_t count = static_cast<std::int64_t>(outFrames_.size()) / fileChannels_;
    std::int64_t skip = std::clamp<std::int64_t>(firstOutput_ - outIndex, 0, count);
    std::int64_t at = written_.load(std::memory_order_relaxed);
    for (std::int64_t i = skip; i < count; ++i, ++at) {
        const float* in = &outFrames_[static_cast<size_t>(i * fileChannels_)];
        float* out = &ring_[static_cast<size_t>((at % ringFrames_) * deviceChannels_)];
        for (int d = 0; d < deviceChannels_; ++d) {
            if (fileChannels_ == deviceChannels_)
                out[d] = in[d]; // the file's own channels, stereo stays stereo
            else if (fileChannels_ == 1)
                out[d] = in[0]; // a mono file sounds on every speaker
            else
                out[d] = 0.5f * (in[0] + in[1]); // a stereo file on a mono device
        }
    }
    written_.store(at, std::memory_order_release);
    if (got <= 0) {
        ended_.store(true, std::memory_order_release);
        return false;
    }
    return true;
}

long SoundStream::pull(float* out, long frames) {
    std::int64_t r = read_.load(std::memory_order_relaxed);
    std::int64_t available = written_.load(std::memory_order_acquire) - r;
    long n = static_cast<long>(std::min<std::int64_t>(frames, available));
    for (long i = 0; i < n; ++i) {
        const float* in = &ring_[static_cast<size_t>(((r + i) % ringFrames_) * deviceChannels_)];
        std::copy(in, in + deviceChannels_, out + static_cast<size_t>(i) * deviceChannels_);
    }
    read_.store(r + n, std::memory_order_release);
    return n;
}

std::int64_t SoundStream::analysisIndex(double outputFrames) const {
    if (deviceRate_ == kAnalysisRate)
        return firstOutput_ + static_cast<std::int64_t>(std::floor(outputFrames));
    double seconds = (static_cast<double>(firstOutput_) + outputFrames) / deviceRate_;
    return static_cast<std::int64_t>(std::floor(seconds * kAnalysisRate));
}

bool SoundStream::finishedAt(double outputFrames) const {
    return ended_.load(std::memory_order_acquire) &&
           outputFrames >= static_cast<double>(written_.load(std::memory_order_acquire));
}

void SoundStream::window(std::int64_t end, float* samples) {
    std::lock_guard lock(historyLock_);
    std::int64_t oldest = std::max(historyFirst_, historyEnd_ - kHistorySize);
    for (std::int64_t i = 0; i < kSpectrumWindow; ++i) {
        std::int64_t a = end - kSpectrumWindow + i;
        samples[i] = a >= oldest && a < historyEnd_
                         ? history_[static_cast<size_t>(a & (kHistorySize - 1))]
                         : 0.0f;
    }
}

} // namespace canopy
