// The entry points of the module libcanopy_av.so: the tables the audio library
// (audio/av_audio.h) and the media library (media/recording_engine.h) look up
// when they first need FFmpeg's libraries.
#include "av/music_reader.h"
#include "av/recording_engine.h"

extern "C" __attribute__((visibility("default"))) const canopy::AvAudio* canopyAvAudio() {
    static const canopy::AvAudio table{canopy::openFfmpegMusic, canopy::makeFfmpegRateConverter};
    return &table;
}

extern "C" __attribute__((visibility("default"))) const canopy::AvMedia* canopyAvMedia() {
    static const canopy::AvMedia table{canopy::makeFfmpegRecording};
    return &table;
}
