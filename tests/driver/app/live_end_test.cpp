// How a live run of the real program ends from outside: a signal asking it to stop
// (Ctrl-C, SIGTERM, a closed terminal) ends it as Escape does, the seed line last;
// the X server going away ends it with one line of ours and status 1. Each run has
// a private Xvfb, which the second kind of test ends itself.
#include "support/png_io.h"
#include "support/private_x_server.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using canopy_test::binDir;
using canopy_test::runProgram;

namespace {

int linesSaid(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Runs canopy on `display` until the frames come (the flash warning is printed
// just before the first), then runs `action` in the shell, where $c is canopy's
// process; returns canopy's status and what it said.
canopy_test::ProgramResult liveRunEndedBy(const std::string& display, const std::string& action) {
    const std::string err = canopy_test::tempDir("live_end") + "/err";
    const std::string script =
        "'" + binDir() + "/canopy' --windowed --start 10 --seed 9 --dir '" + binDir() + "' 2>'" +
        err + "' & c=$!; i=0; while ! grep -q 'softens it' '" + err +
        "' 2>/dev/null && [ $i -lt 6000 ]; do sleep 0.01; i=$((i + 1)); done; sleep 0.5; " +
        action + "; wait $c; s=$?; cat '" + err + "' >&2; exit $s";
    return runProgram({"/bin/sh", "-c", script},
                      {"DISPLAY=" + display, "SDL_AUDIODRIVER=",
                       "PULSE_SERVER=unix:/nonexistent/pulse", "AUDIODEV=/nonexistent"});
}

} // namespace

TEST(LiveEnd, ASignalToStopEndsTheRunLikeEscapeWithTheSeedLine) {
    const struct {
        const char* name;
        int status;
    } signals[] = {{"INT", 130}, {"TERM", 143}, {"HUP", 129}};
    for (const auto& s : signals) {
        SCOPED_TRACE(s.name);
        canopy_test::PrivateXServer server("800x600x24");
        ASSERT_FALSE(server.display().empty());
        const auto r = liveRunEndedBy(server.display(), std::string("kill -") + s.name + " $c");
        EXPECT_EQ(r.status, s.status) << r.err;
        // The sound-off line, the flash warning, and the seed last.
        EXPECT_EQ(linesSaid(r.err), 3) << r.err;
        const std::string seedLine = "canopy: seed 9\n";
        EXPECT_EQ(r.err.rfind(seedLine), r.err.size() - seedLine.size()) << r.err;
    }
}

TEST(LiveEnd, TheXServerGoingAwayIsOneLineOfOursAndStatusOne) {
    canopy_test::PrivateXServer server("800x600x24");
    ASSERT_FALSE(server.display().empty());
    const auto r = liveRunEndedBy(server.display(), "kill -TERM " + std::to_string(server.pid()));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(linesSaid(r.err), 3) << r.err;
    const std::string lost =
        "canopy: the X server " + server.display() + " went away; the presentation ends\n";
    EXPECT_EQ(r.err.rfind(lost), r.err.size() - lost.size()) << r.err;
    // Not Xlib's own words ("X connection to :N broken", "XIO: fatal IO error").
    EXPECT_EQ(r.err.find("X connection"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("XIO"), std::string::npos) << r.err;
}
