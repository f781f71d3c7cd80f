// The stand-in data generator's parts, one per kind of file. Each writes its
// files through `out` under the names of facts/data_files.h; false on failure,
// with the reason kept in `out`.
#pragma once

#include "output.h"

namespace canopy::datagen {

// How many times larger than the design's sizes the pictures are drawn (1, 2
// or 4; --scale): each from the same vector drawing, its empty margins against
// the repeating wrap the same share of the picture. The font and everything
// else stay as they are at every scale.
inline constexpr int kPictureScales[] = {1, 2, 4};
void setPictureScale(int scale);
int pictureScale();

bool writeTreePictures(Output& out);   // kTree1, kTree2
bool writeGlowPictures(Output& out);   // kAmbientImage, kCircleImage, kGradientImage
bool writeCreditsPicture(Output& out); // kCreditsImage
bool writeFont(Output& out);           // kFontImage, kFontMetrics
bool writeCurves(Output& out);         // kAmbientMove, kCircleBlend, kCircleMove
bool writeModel(Output& out);          // kCreditsModel

// The program's icon, for desktop menus, not the presentation: kIconSvg and
// kIconPng (kIconPixels square) directly under the output's folder.
inline constexpr const char* kIconSvg = "canopy.svg";
inline constexpr const char* kIconPng = "canopy.png";
inline constexpr int kIconPixels = 256;
bool writeIcon(Output& out);

} // namespace canopy::datagen
