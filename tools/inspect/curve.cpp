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
    return inspectUsage("curve", kCurveUsage);
}

struct {
    std::string file;
    std::vector<std::string> times;
} curveArgs;

void defineCurve(InspectArguments& arguments) {
    arguments.required("FILE", curveArgs.file, "A keyframe curve");
    arguments.rest("T", curveArgs.times, "Normalised times to evaluate it at");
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

int runCurve() {
    if (curveArgs.file.empty())
        return curveUsage();
    std::vector<float> times;
    for (const std::string& text : curveArgs.times) {
        float t = 0.0f;
        if (!parseTime(text, t)) {
            std::fprintf(stderr, "canopy-inspect curve: \"%s\" is not a time\n", text.c_str());
            return curveUsage();
        }
        times.push_back(t);
    }

    // Loaded the way the effects load their curves.
    TimeLine curve;
    if (!curve.loadFile(curveArgs.file.c_str()))
        return 1;
    for (float t : times)
        std::printf("%.9g\n", static_cast<double>(curve.eval(t)));
    return 0;
}

const InspectCommand kCurveCommand{{"curve", kCurveUsage,
                                    "A keyframe curve's loader lines and its values", defineCurve,
                                    runCurve}};

} // namespace
