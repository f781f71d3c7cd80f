// What a picture looks like after the recording's colour conversion alone: RGBA to
// yuv420p and back with libswscale, the same conversions (BT.601, limited range,
// no filtering) the writer and the reader use. Header only; needs libswscale.
#pragma once

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <vector>

namespace canopy_test {

// `rgba` rows top first; returns RGBA rows top first, alpha 255.
inline std::vector<std::uint8_t> throughYuv420(const std::vector<std::uint8_t>& rgba, int width,
                                               int height) {
    const int flags = SWS_POINT | SWS_ACCURATE_RND;
    SwsContext* toYuv = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height,
                                       AV_PIX_FMT_YUV420P, flags, nullptr, nullptr, nullptr);
    SwsContext* toRgba = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height,
                                        AV_PIX_FMT_RGBA, flags, nullptr, nullptr, nullptr);
    std::vector<std::uint8_t> y(static_cast<size_t>(width) * height);
    std::vector<std::uint8_t> u(static_cast<size_t>(width / 2) * (height / 2));
    std::vector<std::uint8_t> v(u.size());
    std::vector<std::uint8_t> out(rgba.size());
    const std::uint8_t* in[4] = {rgba.data(), nullptr, nullptr, nullptr};
    const int inStride[4] = {width * 4, 0, 0, 0};
    std::uint8_t* planes[4] = {y.data(), u.data(), v.data(), nullptr};
    const int planeStride[4] = {width, width / 2, width / 2, 0};
    std::uint8_t* back[4] = {out.data(), nullptr, nullptr, nullptr};
    const int backStride[4] = {width * 4, 0, 0, 0};
    if (toYuv && toRgba) {
        sws_scale(toYuv, in, inStride, 0, height, planes, planeStride);
        sws_scale(toRgba, planes, planeStride, 0, height, back, backStride);
    }
    sws_freeContext(toYuv);
    sws_freeContext(toRgba);
    return out;
}

} // namespace canopy_test
