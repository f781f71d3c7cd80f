// The trigger report's inputs worked out from the mono mix as it streams by, so a
// piece of any length is read in a few megabytes: the traced bands (or, for the
// adaptive levels, their readings), and the mix's level per section. Each result
// is the one the whole-mix functions of trigger_report.h give, to the bit. Pure
// computation; no I/O. Needs canopy_audio.
#pragma once

#include "audio/adaptive_levels.h"
#include "common/trigger_report.h"

#include <cstddef>
#include <vector>

namespace canopy::tools {

class TriggerStream {
  public:
    // `adaptive`: the levels' readings are taken in place of the traced bands.
    explicit TriggerStream(bool adaptive);

    // The next `count` samples of the mix (44100 Hz).
    void take(const float* samples, size_t count);
    // After the last samples: the results below are complete.
    void finish();

    size_t samples() const { return total_; }
    double seconds() const; // the music's length, as the whole-mix report counts it
    // The bands as traceTriggers(mono) gives them (without `adaptive`).
    const TriggerTrace& trace() const { return trace_; }
    // What AdaptiveLevels(mono, ...) reads from the mix (with `adaptive`).
    const AdaptiveLevels::Readings& readings() const { return readings_; }
    // scoreSections(seconds()) and mixLevels(mono, sections).
    const std::vector<TriggerSection>& sections() const { return sections_; }
    const std::vector<MixLevel>& mix() const { return mix_; }

  private:
    // spectrumAt(mono, playhead) from the samples kept; playhead < total_.
    void spectrumAt(long playhead, float* bands) const;
    void add(size_t index, float sample); // to the level of each section holding it

    bool adaptive_;
    size_t total_ = 0;
    std::vector<float> kept_; // the last samples, from kept_[0] = sample keptFrom_
    size_t keptFrom_ = 0;
    TriggerTrace trace_;
    AdaptiveLevels::Readings readings_;
    // Sections as for music of unknown length; the last sample waits for finish,
    // which alone knows whether the final section holds it.
    std::vector<TriggerSection> open_;
    std::vector<MixLevel> openMix_;
    bool pending_ = false;
    float last_ = 0.0f;
    std::vector<TriggerSection> sections_;
    std::vector<MixLevel> mix_;
};

} // namespace canopy::tools
