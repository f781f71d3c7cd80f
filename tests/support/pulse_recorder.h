// Records a source of a PulseAudio server (a null sink's monitor) with libpulse,
// and keeps, for each read, when its first sample left the sink, so a test or a
// benchmark can say when each sound it hears was played. Needs the sound layer's
// connection to the server (canopy_test_pulse links it).
#pragma once

#include "sound/pulse_connection.h"

#include <cstddef>
#include <string>
#include <vector>

namespace canopy_test {

class MonitorRecorder {
  public:
    static constexpr int kRate = 44100; // Hz, mono float

    MonitorRecorder() = default;
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;
    ~MonitorRecorder() { stop(); }

    // Connects to the server (PULSE_SERVER) and records `source`; false with a
    // reason when it cannot.
    bool start(const char* source, std::string& error);
    void stop();
    void clear(); // forgets what was recorded so far

    // Steady-clock seconds at which each sound in the recording left the sink: a
    // sound begins where a sample passes `level` after a quarter second below it.
    std::vector<double> onsets(float level);

  private:
    static void onRead(pa_stream* stream, size_t bytes, void* self);

    canopy::PulseConnection connection_;
    // Guarded by the main loop's lock.
    std::vector<float> samples_;     // from the start of recording
    std::vector<double> departures_; // estimates of when sample 0 left the sink (s)
};

} // namespace canopy_test
