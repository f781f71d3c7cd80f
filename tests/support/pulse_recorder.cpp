// MonitorRecorder: a record stream with interpolated timing on the sound layer's
// connection to the server. A record stream's latency is the time since the sample at its read
// index left the sink (negative when it has not yet), so each read dates sample 0.
#include "support/pulse_recorder.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace canopy_test {
namespace {
// Onset times are on this clock, so a caller must compare them with steady_clock readings, not
// wall time.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

bool MonitorRecorder::start(const char* source, std::string& error) {
    stop();
    if (!connection_.open("canopy_test_recorder", std::chrono::seconds(10), error))
        return false;
    bool recording = false;
    {
        canopy::PulseConnection::Lock lock(connection_);
        pa_sample_spec format{PA_SAMPLE_FLOAT32NE, kRate, 1};
        recording =
            connection_.connectRecord("monitor", format, source, std::chrono::milliseconds(5),
                                      &MonitorRecorder::onRead, this, error);
    }
    if (!recording)
        connection_.close();
    return recording;
}

void MonitorRecorder::stop() {
    connection_.close();
}

void MonitorRecorder::clear() {
    if (!connection_.isOpen())
        return;
    canopy::PulseConnection::Lock lock(connection_);
    samples_.clear();
    departures_.clear();
}

std::vector<double> MonitorRecorder::onsets(float level) {
    std::vector<float> samples;
    std::vector<double> zeros;
    if (connection_.isOpen()) {
        canopy::PulseConnection::Lock lock(connection_);
        samples = samples_;
        zeros = departures_;
    }
    std::vector<double> found;
    if (zeros.empty())
        return found;
    // Each read gives one estimate of when sample 0 left; their median is steadier
    // than any one of them.
    std::nth_element(zeros.begin(), zeros.begin() + zeros.size() / 2, zeros.end());
    double zero = zeros[zeros.size() / 2];
    long last = -kRate;
    for (size_t n = 0; n < samples.size(); ++n) {
        if (std::abs(samples[n]) > level) {
            if (static_cast<long>(n) - last > kRate / 4)
                found.push_back(zero + static_cast<double>(n) / kRate);
            last = static_cast<long>(n);
        }
    }
    return found;
}

void MonitorRecorder::onRead(pa_stream* stream, size_t, void* data) {
    auto* self = static_cast<MonitorRecorder*>(data);
    pa_usec_t latency = 0;
    int negative = 0;
    // Ask before the loop below consumes data: the latency belongs to the read index, which here
    // matches samples_.size(). If no timing is available yet, the samples are still kept.
    if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
        double ago = (negative ? -1.0 : 1.0) * static_cast<double>(latency) / 1e6;
        // With 22050 samples held, a latency of 20 ms and the clock at 100.0, the next sample left
        // at 99.98 and sample 0 at 99.48.
        self->departures_.push_back(steadySeconds() - ago -
                                    static_cast<double>(self->samples_.size()) / kRate);
    }
    while (pa_stream_readable_size(stream) > 0) {
        const void* bytes = nullptr;
        size_t size = 0;
        if (pa_stream_peek(stream, &bytes, &size) < 0 || size == 0)
            return;
        size_t count = size / sizeof(float);
        if (bytes) {
            const float* in = static_cast<const float*>(bytes);
            self->samples_.insert(self->samples_.end(), in, in + count);
        } else {
            // Silence of the same length keeps sample indexes in step with time; skipping the hole
            // would date later sounds too early.
            self->samples_.insert(self->samples_.end(), count, 0.0f); // a hole
        }
        // Moves the read index on; without it the next peek would return the same fragment.
        pa_stream_drop(stream);
    }
}

} // namespace canopy_test
