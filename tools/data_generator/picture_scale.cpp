// The pictures' scale (--scale), which every picture generator reads; set once
// by main before anything is drawn.
#include "generators.h"

namespace canopy::datagen {

namespace {
int scale = 1;
} // namespace

void setPictureScale(int s) {
    scale = s;
}

int pictureScale() {
    return scale;
}

} // namespace canopy::datagen
