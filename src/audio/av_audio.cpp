// The audio table of FFmpeg's module, looked up once.
#include "audio/av_audio.h"

#include "platform/module.h"

namespace canopy {

const AvAudio* avAudio(std::string& error) {
    void* entry = moduleSymbol(kFfmpegModule, kAvAudioSymbol, error);
    return entry ? reinterpret_cast<const AvAudio* (*)()>(entry)() : nullptr;
}

} // namespace canopy
