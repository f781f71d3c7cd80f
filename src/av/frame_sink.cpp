// What a killed recording left beside a film's name cleared first, and the
// release of a movie's pictures. Needs libavutil.
#include "av/frame_sink.h"

#include "av/video_reader.h"
#include "platform/report.h"

#include <cstdio>

extern "C" {
#include <libavutil/frame.h>
}

namespace canopy {

void AvFrameFree::operator()(AVFrame* frame) const {
    av_frame_free(&frame);
}

namespace {

RecordingHost programHost; // set once, before the first recording opens

void say(const std::string& file, const char* format, const std::string& a,
         const std::string& b = {}) {
    char text[1024];
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
    if (programHost.reportFile)
        programHost.reportFile(file, text);
    else
        reportFile(file, "%s", text);
}

} // namespace

void useRecordingHost(const RecordingHost& host) {
    programHost = host;
}

void clearStaleFilms(const std::string& finalPath) {
    for (const std::string& stale : staleTemporaries(finalPath)) {
        VideoReading counting; // the packets counted, nothing decoded
        counting.sound = false;
        VideoInfo info;
        std::string unreadable;
        if (readVideo(stale, counting, info, unreadable) && info.frames > 0) {
            std::string placedAt, reason;
            if (renameToFreeName(stale, finalPath, placedAt, reason))
                say(finalPath, "a recording that stopped left its finished film; it is kept as %s",
                    placedAt);
            else
                say(finalPath, "a recording that stopped left its finished film as %s (%s)", stale,
                    reason);
        } else if (std::remove(stale.c_str()) == 0) {
            say(finalPath, "removed %s, left unfinished by a recording that stopped", stale);
        }
    }
}

} // namespace canopy
