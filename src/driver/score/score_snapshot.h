// The score's state as one value: every global the score's drawing changes (the
// effect objects, the schedule's state, `running`, the grain's walk and picture,
// the credits' fog colour) and the generator. Listed once, in score_snapshot.cpp:
// a field added there is captured, restored and reset by every caller.
// Resources (textures, curves, the mesh, the font) are not part of it.
#pragma once

#include <memory>

namespace canopy {

class ScoreSnapshot {
  public:
    // The state as it is now.
    static ScoreSnapshot capture();
    // The state before the first loadDemo of a process: every effect idle, the
    // grain's walk at its beginning, no spectrum, `running` true. The generator
    // is left out (see restore).
    static ScoreSnapshot fresh();

    // Puts the state back; the generator too when it was captured.
    void restore() const;

    ScoreSnapshot(ScoreSnapshot&&) noexcept;
    ScoreSnapshot& operator=(ScoreSnapshot&&) noexcept;
    ~ScoreSnapshot();

  private:
    struct Values;
    explicit ScoreSnapshot(std::unique_ptr<Values> values);
    std::unique_ptr<Values> values_; // the grain's picture alone is 256 KiB
};

} // namespace canopy
