// The texts of the sound layer's error codes, looked up by number in the table of
// sound_errors.h; the build fails when the table's numbers are not 0, 1, 2, ...
#include "sound/sound_errors.h"

#include <array>
#include <cstddef>

namespace canopy {
namespace {

struct SoundError {
    int number;
    const char* text;
};

constexpr std::array kSoundErrors = {
#define CANOPY_SOUND_ERROR_ENTRY(name, number, text) SoundError{name, text},
    CANOPY_SOUND_ERRORS(CANOPY_SOUND_ERROR_ENTRY)
#undef CANOPY_SOUND_ERROR_ENTRY
};

// Each entry sits at the index of its own number, so the lookup below is the code.
constexpr bool numberedInOrder() {
    for (std::size_t i = 0; i < kSoundErrors.size(); ++i)
        if (kSoundErrors[i].number != static_cast<int>(i))
            return false;
    return true;
}
static_assert(numberedInOrder(), "sound error numbers must run 0, 1, 2, ... in the table");

} // namespace

const char* soundErrorText(int code) {
    // Taken as unsigned, so negative codes fall outside the table.
    const auto index = static_cast<std::size_t>(static_cast<unsigned>(code));
    return index < kSoundErrors.size() ? kSoundErrors[index].text : "Unknown error";
}

} // namespace canopy
