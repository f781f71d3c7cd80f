// The picture's facts: the score always draws an 800 x 600 picture in the fixed
// orthographic view; the window, the recording and the screenshots all scale or
// read that one picture. Header only, needs nothing.
#pragma once

namespace canopy::picture {

inline constexpr int kWidth = 800;  // pixels
inline constexpr int kHeight = 600; // pixels

// The fixed view every effect draws in: the whole picture is (-4, -3) to (4, 3), y up.
inline constexpr double kViewLeft = -4, kViewRight = 4;
inline constexpr double kViewBottom = -3, kViewTop = 3;
inline constexpr double kViewNear = -1, kViewFar = 1;

} // namespace canopy::picture
