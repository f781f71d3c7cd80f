// canopy-inspect spectrum FILE SECONDS: the 512 spectrum values the sound system
// gives when the audible playhead of that MP3 is at SECONDS, band 0 first.
#include "registry.h"

#include "audio/audio_analysis.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const kSpectrumUsage = "FILE SECONDS";

int spectrumUsage() {
    return inspectUsage("spectrum", kSpectrumUsage);
}

// CLI11 fills both strings through the references given in defineSpectrum, before runSpectrum
// reads them.
struct {
    std::string file;
    std::string seconds;
} spectrumArgs;

void defineSpectrum(InspectArguments& arguments) {
    arguments.required("FILE", spectrumArgs.file, "An MP3 file");
    arguments.required("SECONDS", spectrumArgs.seconds, "The position of the playhead");
}

// A whole argument as a finite, non-negative number of seconds.
bool parseSeconds(const std::string& text, double& seconds) {
    // strtod would leave `end` on the terminator here, so empty text would pass as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno on overflow but doesn't clear it on success; a stale ERANGE would refuse a
    // good number.
    errno = 0;
    seconds = std::strtod(text.c_str(), &end);
    // "12.5s" stops at the s and is refused; "nan" and "inf" parse whole, so isfinite must drop
    // them.
    return *end == '\0' && errno != ERANGE && std::isfinite(seconds) && seconds >= 0.0 &&
           seconds < 1e7;
}

// Status 2 for bad arguments, 1 when decoding fails. The time is checked first, so a bad one costs
// no decoding.
int runSpectrum() {
    const auto& args = spectrumArgs;
    double seconds = 0.0;
    if (args.file.empty())
        return spectrumUsage();
    if (!parseSeconds(args.seconds, seconds)) {
        std::fprintf(stderr, "canopy-inspect spectrum: \"%s\" is not a time in seconds\n",
                     args.seconds.c_str());
        return spectrumUsage();
    }
    std::vector<float> mono;
    std::string error;
    if (!canopy::decodeMonoMix(args.file, mono, error)) {
        std::fprintf(stderr, "canopy-inspect spectrum: %s\n", error.c_str());
        return 1;
    }
    float bands[canopy::kSpectrumBands];
    // Seconds become the nearest sample index: 0.5 gives half of kAnalysisRate.
    canopy::spectrumAt(mono, std::lround(seconds * canopy::kAnalysisRate), bands);
    for (int k = 0; k < canopy::kSpectrumBands; ++k)
        std::printf(k ? " %.6f" : "%.6f", static_cast<double>(bands[k]));
    std::printf("\n");
    return 0;
}

// Constructed before main copies and sorts the command list.
const InspectCommand spectrumCommand({"spectrum", kSpectrumUsage,
                                      "The 512 spectrum values at a position of an MP3",
                                      defineSpectrum, runSpectrum});

} // namespace
