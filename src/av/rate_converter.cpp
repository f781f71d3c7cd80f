// libswresample's converter for the Resampler (audio/resample.h): interleaved
// float at both ends, the same channel layout, every output phase exact.
#include "av/music_reader.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <cstdint>

namespace canopy {

namespace {

class FfmpegRateConverter final : public AvRateConverter {
  public:
    explicit FfmpegRateConverter(SwrContext* context) : context_(context) {}
    ~FfmpegRateConverter() override { swr_free(&context_); }

    int room(int count) override { return swr_get_out_samples(context_, count); }

    int convert(float* out, int room, const float* in, int count) override {
        auto* outData = reinterpret_cast<std::uint8_t*>(out);
        const auto* inData = reinterpret_cast<const std::uint8_t*>(in);
        return swr_convert(context_, &outData, room, in ? &inData : nullptr, count);
    }

  private:
    SwrContext* context_;
};

} // namespace

std::unique_ptr<AvRateConverter> makeFfmpegRateConverter(int srcRate, int dstRate, int channels) {
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    SwrContext* context = nullptr;
    if (swr_alloc_set_opts2(&context, &layout, AV_SAMPLE_FMT_FLT, dstRate, &layout,
                            AV_SAMPLE_FMT_FLT, srcRate, 0, nullptr) == 0 &&
        context) {
        // The phases of every output exact (not interpolated between stored
        // ones), so an output depends on its index alone, not on where a run began.
        // Every MP3 rate to 44100 Hz needs at most 441 phases, inside the 1024 the
        // converter keeps exact.
        av_opt_set_int(context, "exact_rational", 1, 0);
        av_opt_set_int(context, "linear_interp", 0, 0);
        if (swr_init(context) < 0)
            swr_free(&context);
    }
    av_channel_layout_uninit(&layout);
    if (!context)
        return nullptr;
    return std::make_unique<FfmpegRateConverter>(context);
}

} // namespace canopy
