// canopy-inspect curve FILE T...: loads a keyframe curve as the effects do, with the
// loader's own information lines, and prints its value at each normalised time T.
#include "registry.h"

#include "assets/timeline.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const kCurveUsage = "FILE [T...]";

int curveUsage() {
    std::fprintf(stderr, "usage: canopy-inspect curve %s\n", kCurveUsage);
    return 2;
}

// A whole argument as a number; out of float range counts as not a number.
bool parseTime(const std::string& text, float& t) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || value > 3.4e38 || value < -3.4e38)
        return false;
    t = static_cast<float>(value);
    return true;
}

int runCurve(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty() || args[0][0] == '-')
        return curveUsage();
    std::vector<float> times;
    for (std::size_t i = 1; i < args.size(); ++i) {
        float t = 0.0f;
        if (!parseTime(args[i], t)) {
            std::fprintf(stderr, "canopy-inspect curve: \"%s\" is not a time\n", args[i].c_str());
            return curveUsage();
        }
        times.push_back(t);
    }

    // Loaded the way the effects load their curves.
    TimeLine curve;
    if (!curve.loadFile(args[0].c_str()))
        return 1;
    for (float t : times)
        std::printf("%.9g\n", static_cast<double>(curve.eval(t)));
    return 0;
}

const InspectCommand kCurveCommand{{"curve", kCurveUsage, runCurve}};

} // namespace
