// TimeLine: a keyframe curve with tangent handles, normalised to 0..1 on load and
// evaluated as cubic Hermite segments. Pure data: no GL.
#pragma once

#include <istream>
#include <vector>

struct TimeLineKey {
    float time;
    float value;
    float inTime;
    float inValue;
    float outTime;
    float outValue;
};

// value(t) = ((a*x + b)*x + c)*x + d with x = t - startTime.
struct TimeLineSegment {
    float startTime;
    float a;
    float b;
    float c;
    float d;
};

class TimeLine {
  public:
    std::vector<TimeLineKey> keys;
    std::vector<TimeLineSegment> segments; // segment j spans key j to key j + 1

    // Replaces the curve with the one read from `in`. Prints "start diff = " (and
    // "len diff = " when rescaling) on standard output.
    void load(std::istream& in);
    // The same, naming `name` in the one line on standard error that a failed stream,
    // a file cut short, fewer than two keys or key times that do not increase get.
    // Returns false when such a line was printed; the curve then holds the complete
    // keys read and still evaluates safely (no keys: 0, one key: its value).
    bool load(std::istream& in, const char* name);
    // Opens the file, loads it as above and closes it: the users' way of loading.
    // Anything that is not a regular file (a directory, a pipe) is refused with one
    // line before it is opened, and the curve is left empty.
    bool loadFile(const char* fileName);
    void prepare();
    static TimeLineSegment buildSegment(const TimeLineKey& k0, const TimeLineKey& k1);
    float eval(float t) const;

  private:
    bool loadKeys(std::istream& in, const char* name); // load's body, `name` never null
};
