// The asset generator's parts, one per kind of file. Each writes its files
// through `out` under the names the presentation reads; false on failure, with
// the reason kept in `out`.
#pragma once

#include "output.h"

namespace assets {

bool writeTreePictures(Output& out); // data/tr1.png, data/tr2.png
bool writeGlowPictures(
    Output& out); // data/image4.png (sprite), image6.png (disc), image5.png (shadow)
bool writeCreditsPicture(Output& out); // data/image1.png
bool writeFont(Output& out);           // data/font.png, data/fontMetrics.data
bool writeCurves(Output& out);         // data/*TimeLine.data
bool writeModel(Output& out);          // data/biot2.data

} // namespace assets
