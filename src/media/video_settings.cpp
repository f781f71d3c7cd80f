// The check of x264's preset names.
#include "media/video_settings.h"

#include <algorithm>
#include <iterator>

namespace canopy {

bool h264PresetKnown(const std::string& name) {
    return std::find(std::begin(kH264Presets), std::end(kH264Presets), name) !=
           std::end(kH264Presets);
}

} // namespace canopy
