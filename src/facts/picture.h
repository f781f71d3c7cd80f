// The picture's facts: the design's 800 x 600 picture and the fixed orthographic
// view every effect draws in at any size; the window and the recording place the
// picture in the one largest 4:3 box (fitPicture), and draw it there at that box's
// own size when asked (--native, a recording's --size). Header only, needs nothing.
#pragma once

namespace canopy::picture {

inline constexpr int kWidth = 800;  // pixels
inline constexpr int kHeight = 600; // pixels

// The fixed view every effect draws in: the whole picture is (-4, -3) to (4, 3), y up.
inline constexpr double kViewLeft = -4, kViewRight = 4;
inline constexpr double kViewBottom = -3, kViewTop = 3;
inline constexpr double kViewNear = -1, kViewFar = 1;

} // namespace canopy::picture

namespace canopy {

// A picture's size in pixels.
struct PictureSize {
    int width, height; // pixels
    constexpr bool operator==(const PictureSize&) const = default;
};

// A rectangle of pixels: where the picture sits in a window or a recorded frame.
// x and y count from the corner the user counts from (GL's lower left, or the top
// left of a frame's rows).
struct PictureBox {
    int x, y, width, height; // pixels
};

// How fitPicture rounds: the box's width is a multiple of `width` (4 keeps the
// 4:3 ratio exact in whole pixels), its offsets multiples of `offset`.
struct PictureSteps {
    int width, offset; // pixels
};
// The window: the exact ratio, centred to the pixel (a 1000 x 500 window shows 664 x 498).
inline constexpr PictureSteps kWindowSteps{4, 1};
// A recording: even sizes and offsets, so yuv420p's chroma samples stay whole.
inline constexpr PictureSteps kVideoSteps{8, 2};

// The largest 4:3 box inside width x height, centred and rounded down to `steps`;
// the rest is black bars. Its width is 0 when there are no pixels (all 0 then) or
// not one step's width of them.
constexpr PictureBox fitPicture(int width, int height, PictureSteps steps) {
    if (width <= 0 || height <= 0)
        return {0, 0, 0, 0};
    const int widest = height * 4 / 3 < width ? height * 4 / 3 : width;
    const int w = widest / steps.width * steps.width;
    const int h = w * 3 / 4;
    return {(width - w) / 2 / steps.offset * steps.offset,
            (height - h) / 2 / steps.offset * steps.offset, w, h};
}

} // namespace canopy
