// canopy-assets OUTDIR: writes every data file the presentation reads.
#include "generators.h"

#include <cstdio>

// Short-circuiting stops the run at the first failing step, whose reason goes to stderr; the exit
// status is 2 without OUTDIR, 1 on failure and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    assets::Output out(argv[1]);
    if (!out.prepare() || !assets::writeTreePictures(out) || !assets::writeGlowPictures(out) ||
        !assets::writeCreditsPicture(out) || !assets::writeFont(out) ||
        !assets::writeCurves(out) || !assets::writeModel(out)) {
        std::fprintf(stderr, "canopy-assets: %s\n", out.error().c_str());
        return 1;
    }
    return 0;
}
