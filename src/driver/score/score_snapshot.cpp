// The score's state, listed once: each line names a global and the value it has
// before the first loadDemo of a process.
#include "driver/score/score_snapshot.h"

#include "driver/score/schedule.h"
#include "driver/score/demo_time.h"
#include "effects/ambient.h"
#include "effects/circles.h"
#include "effects/credits.h"
#include "effects/flash.h"
#include "effects/gradient.h"
#include "effects/noise.h"
#include "effects/tree.h"
#include "platform/random.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <type_traits>

// X(global, value before the first load)
#define CANOPY_SCORE_STATE(X)                                                                      \
    X(scoreCredits, {})                                                                            \
    X(scoreTree, {})                                                                               \
    X(scoreAmbient, {})                                                                            \
    X(scoreNoise, {})                                                                              \
    X(scoreCircles, {})                                                                            \
    X(scoreGradients, {})                                                                          \
    X(scoreFlash, {})                                                                              \
    X(spectrum, nullptr)                                                                           \
    X(creditsStarted, false)                                                                       \
    X(running, true)                                                                               \
    X(noisePos, 0)                                                                                 \
    X(noiseStride, 0)                                                                              \
    X(noiseStepRange, 100)                                                                         \
    X(noiseImage, {})                                                                              \
    X(creditFogColor, {})                                                                          \
    X(creditFogColorFilled, false)

namespace canopy {
namespace {

// Arrays are copied element by element; everything else by assignment.
template <class T> void copyValue(T& to, const T& from) {
    // Arrays cannot be assigned in C++, so the choice is made at compile time and the assignment
    // is never compiled for them. An array of arrays would not compile here, since its elements
    // cannot be assigned either.
    if constexpr (std::is_array_v<T>)
        std::copy(std::begin(from), std::end(from), std::begin(to));
    else
        to = from;
}

// A global's type as a value that can be held and copied (arrays included).
template <class T> struct Held { T value; };
// The reference or const is stripped so that a snapshot owns a writable copy of its own.
template <class T> using HeldOf = Held<std::remove_cvref_t<T>>;

} // namespace

// A default-constructed Values is already the fresh state: the member initialisers come from the
// list's second column, and the generator stays empty.
struct ScoreSnapshot::Values {
// X(noiseStepRange, 100) becomes a member noiseStepRange{100} with the global's type. The leading
// :: makes decltype name the global and not the member being declared. An entry of {} gives {{}},
// which value-initialises the held object or array.
#define CANOPY_HOLD(name, initial) HeldOf<decltype(::name)> name{initial};
    CANOPY_SCORE_STATE(CANOPY_HOLD)
#undef CANOPY_HOLD
    std::optional<std::uint32_t> generator; // the state is the seed: the sequence resumes exactly
};

ScoreSnapshot::ScoreSnapshot(std::unique_ptr<Values> values) : values_(std::move(values)) {}
ScoreSnapshot::ScoreSnapshot(ScoreSnapshot&&) noexcept = default;
ScoreSnapshot& ScoreSnapshot::operator=(ScoreSnapshot&&) noexcept = default;
// Defaulted here and not in the header, because deleting through the unique_ptr needs the complete
// Values. A moved-from snapshot holds no values and must not be restored.
ScoreSnapshot::~ScoreSnapshot() = default;

ScoreSnapshot ScoreSnapshot::capture() {
    auto values = std::make_unique<Values>();
// The initial value is ignored here: it was set when Values was made and is now overwritten by the
// live global. `spectrum` is kept as a pointer, without the bands behind it.
#define CANOPY_CAPTURE(name, initial) copyValue(values->name.value, ::name);
    CANOPY_SCORE_STATE(CANOPY_CAPTURE)
#undef CANOPY_CAPTURE
    values->generator = randState();
    return ScoreSnapshot(std::move(values));
}

// With no generator held, restoring this leaves the random sequence where it stands, while a
// captured state also rewinds it.
ScoreSnapshot ScoreSnapshot::fresh() {
    return ScoreSnapshot(std::make_unique<Values>());
}

// Writes into the existing globals, so pointers to them stay valid, and leaves the snapshot
// unchanged, so it can be restored again.
void ScoreSnapshot::restore() const {
#define CANOPY_RESTORE(name, initial) copyValue(::name, values_->name.value);
    CANOPY_SCORE_STATE(CANOPY_RESTORE)
#undef CANOPY_RESTORE
    if (values_->generator)
        seedRandom(*values_->generator);
}

} // namespace canopy
