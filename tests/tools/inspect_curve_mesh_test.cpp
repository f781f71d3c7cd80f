// canopy-inspect curve and mesh, run as programs: their output, their exit status and
// the loaders' own messages for files that fail.
#include "assets/timeline.h"
#include "support/png_io.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A status of -1 means the shell did not exit by itself; it matches none of the 0, 1 and 2 the
// tests expect, so such a run cannot pass for a good one.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs canopy-inspect with `args` (each quoted), capturing both streams.
// Runs canopy-inspect; with `seconds`, one that takes longer is stopped (status 124).
ToolRun inspect(const std::vector<std::string>& args, int seconds = 0) {
    const char* bin = std::getenv("CANOPY_BIN_DIR");
    const std::string dir = canopy_test::tempDir("inspect_run");
    std::string command = seconds > 0 ? "timeout " + std::to_string(seconds) + " " : "";
    command += std::string("'") + (bin ? bin : ".") + "/canopy-inspect'";
    // Single quotes keep spaces and shell characters as they are, so an argument must hold no
    // single quote of its own.
    for (const std::string& a : args)
        command += " '" + a + "'";
    // Separate files let a test compare each stream exactly. The shell empties both before the
    // run, so no text of an earlier run is left in them.
    command += " >'" + dir + "/out' 2>'" + dir + "/err'";
    ToolRun r;
    const int status = std::system(command.c_str());
    // system() returns a wait status, not the exit code: on Linux exit 1 comes back as 256, and
    // WEXITSTATUS means something only after a normal exit.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(dir + "/out");
    r.err = slurp(dir + "/err");
    return r;
}

// Binary mode keeps bytes such as "\r\n" as given. The temporary stream closes at the end of its
// statement, so the text is on disk before a tool opens the path.
std::string writeFile(const std::string& folder, const std::string& name, const std::string& text) {
    const std::string path = canopy_test::tempDir(folder) + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

} // namespace

TEST(InspectCurve, PrintsTheInformationLinesThenOneValuePerTime) {
    // The middle pair of each group of six is the key's time and value: 0 at 2, 1 at 4 and 2 at 6.
    // Hence the start of 2 and the length 6 - 2 = 4 expected below.
    const char* text = "3  1 0 2 0 3 1  3 1 4 1 5 1  5 2 6 2 7 2";
    const std::string path = writeFile("inspect_curve", "ambient.data", text);
    const ToolRun r = inspect({"curve", path, "-1", "0", "0.25", "0.5", "0.8", "1", "2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");

    TimeLine curve;
    std::istringstream in(text);
    std::ostringstream silenced;
    // What load() prints goes to a local buffer. std::cout must get its own buffer back before
    // `silenced` is destroyed, or later output would write through a dangling pointer.
    std::streambuf* saved = std::cout.rdbuf(silenced.rdbuf());
    curve.load(in);
    std::cout.rdbuf(saved);
    std::string expected = "start diff = 2\nlen diff = 4\n";
    char line[64];
    for (float t : {-1.0f, 0.0f, 0.25f, 0.5f, 0.8f, 1.0f, 2.0f}) {
        // Nine significant digits tell any two floats apart, so equal text means the tool computed
        // the very value eval() gives here.
        std::snprintf(line, sizeof line, "%.9g\n", static_cast<double>(curve.eval(t)));
        expected += line;
    }
    EXPECT_EQ(r.out, expected);
    // The ends are the keys' values exactly.
    EXPECT_EQ(r.out.substr(r.out.find("len diff = 4\n") + 13, 2), "0\n");
    // The last line belongs to time 2, past the end of the 0 to 1 range, and still shows the last
    // key's value, as the line for -1 shows the first's.
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "2\n");
}

TEST(InspectCurve, FailingFilesExitOneWithTheLoadersMessage) {
    const std::string dir = canopy_test::tempDir("inspect_curve_bad");
    // Three keys are announced, but after the first six numbers only four follow, so one key is
    // complete.
    const std::string shortFile =
        writeFile("inspect_curve_short", "short.data", "3  0 0 0 1 0 0  0 0 1 2");
    // Both keys have 5 as their time, the third number of each group: times must rise strictly,
    // and equal ones are refused.
    const std::string twoKeysOneTime =
        writeFile("inspect_curve_flat", "flat.data", "2  0 0 5 1 6 1  4 0 5 2 6 2");
    struct Case {
        std::string path;
        std::string err;
    };
    const Case cases[] = {
        {dir + "/absent.data", dir + "/absent.data: curve file cannot be opened or read\n"},
        {shortFile, shortFile + ": curve cut short after 1 of 3 keys\n"},
        {twoKeysOneTime, twoKeysOneTime + ": curve key 2 at time 5 does not come after 5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ToolRun r = inspect({"curve", c.path, "0.5"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out.find("\n0.5"), std::string::npos) << "no values after a failure";
    }
}

TEST(InspectCurveMesh, BadArgumentsExitTwoWithUsage) {
    const std::string curve = writeFile("inspect_args", "c.data", "2  0 0 0 0 1 1  0 0 1 1 2 2");
    // Besides missing, extra, unknown and repeated arguments, this covers a number with text after
    // it and 1e99, which is beyond the range of a float.
    const std::vector<std::vector<std::string>> cases = {
        {"curve"},
        {"curve", curve, "half"},
        {"curve", curve, "0.5x"},
        {"curve", curve, "1e99"},
        {"mesh"},
        {"mesh", curve, curve},
        {"mesh", "--bogus"},
        {"mesh", curve, "--dump", "--dump"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size() > 1 ? args[0] + " " + args.back() : args[0]);
        const ToolRun r = inspect(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage: canopy-inspect " + args[0]), std::string::npos) << r.err;
        // Nothing on stdout shows that the times are checked before the curve's information lines
        // are printed.
        EXPECT_EQ(r.out, "");
    }
}

TEST(InspectMesh, OneLinePerGroupAndTheVerticesWithDump) {
    // What comes before the first "g" falls in a group with an empty name, and so does the bare "g
    // " at the end. The "\r" after "leaf" must not become part of the name.
    const std::string path =
        writeFile("inspect_mesh", "model.data",
                  "v 0.5 0 0\nvn 0 0 1\ng leaf\r\nv 1.5 -2 1000000\nv 0 1e-5 3\nv 1 1 1\nvn 0 0 1\n"
                  "f 0 1 2\nf 0 2 9\ng \n");
    ToolRun r = inspect({"mesh", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " 1 1 0\nleaf 3 1 1\n 0 0 0\n");
    // Face indices count from 0 within their own group, so 9 is out of range for leaf's three
    // vertices. Only that face is lost: the count stays at 1 and the status at 0.
    EXPECT_EQ(r.err, path + ":9: face dropped: index 9 is not one of the group's 3 vertices\n");

    r = inspect({"mesh", "--dump", path});
    EXPECT_EQ(r.status, 0);
    // Each group's vertices follow its line with six significant digits, which turns 1000000 into
    // 1e+06.
    EXPECT_EQ(r.out,
              " 1 1 0\nv 0.5 0 0\nleaf 3 1 1\nv 1.5 -2 1e+06\nv 0 1e-05 3\nv 1 1 1\n 0 0 0\n");
}

TEST(InspectMesh, MissingOrUnreadableFileExitsOne) {
    const std::string dir = canopy_test::tempDir("inspect_mesh_missing");
    ToolRun r = inspect({"mesh", dir + "/absent.data"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, dir + "/absent.data not found\n");
    EXPECT_EQ(r.out, "");

    // Opening a directory to read can succeed on Linux and fail only at the first read, so it has
    // a message of its own.
    r = inspect({"mesh", dir});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, dir + ": is a directory, not a regular file\n");
}

// A named pipe never holds a command: each one that reads a file refuses it in one
// line and exits 1 at once, where opening it to read would wait for a writer.
TEST(InspectMesh, EveryCommandRefusesANamedPipeWithoutWaiting) {
    const std::string dir = canopy_test::tempDir("inspect_pipe");
    const std::string pipe = dir + "/model.png";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // join names its output first, so the pipe stands as its input.
    const std::vector<std::vector<std::string>> commands = {
        {"mesh", pipe},     {"curve", pipe}, {"image", pipe},   {"spectrum", pipe, "1"},
        {"triggers", pipe}, {"video", pipe}, {"flashes", pipe}, {"join", dir + "/out.mp4", pipe},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0]);
        // The limit turns a command that waits on the pipe into status 124, a failed check instead
        // of a test run that hangs.
        const ToolRun r = inspect(command, 30);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(pipe + ": is a named pipe, not a regular file\n"), std::string::npos)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}
