// Mesh loading without GL: split, the keyword table, line ends, and files that break
// the format (dropped faces with their line numbers, a missing file, a directory).
#include "assets/mesh.h"
#include "support/address_limit.h"
#include "support/png_io.h"
#include "support/stream_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Binary mode keeps CR LF pairs and NUL bytes as the test spells them. The unnamed stream is
// destroyed at the end of its statement, so the file is flushed and closed before the path is
// handed back to a loader.
std::string writeFile(const std::string& name, const std::string& text) {
    const std::string path = canopy_test::tempDir("mesh_" + name) + "/model.data";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// One line per group: g[NAME] then its vertices (v), normals (n) and faces (f).
std::string describe(const Mesh& mesh) {
    std::string s;
    // Large enough for any piece: %g prints at most 13 characters a number, so " v(x,y,z)" needs
    // at most 45, and three ints with their signs need fewer still.
    char buf[128];
    for (const MeshGroup& g : mesh.groups) {
        s += "g[" + g.name + "]";
        for (const Vector3& v : g.vertices) {
            std::snprintf(buf, sizeof buf, " v(%g,%g,%g)", v.x, v.y, v.z);
            s += buf;
        }
        for (const Vector3& v : g.normals) {
            std::snprintf(buf, sizeof buf, " n(%g,%g,%g)", v.x, v.y, v.z);
            s += buf;
        }
        // Indices are printed as stored, not resolved to vertices, so a test sees whether they
        // count from the group's own start.
        for (const MeshFace& f : g.faces) {
            std::snprintf(buf, sizeof buf, " f(%d,%d,%d)", f.i0, f.i1, f.i2);
            s += buf;
        }
        // The line feed tells an empty group from no group at all: a mesh without groups gives "",
        // one unnamed empty group gives "g[]\n".
        s += "\n";
    }
    return s;
}

// What one load produced, as text. The path is kept because the loader's messages begin with it,
// and expected messages are built from it.
struct LoadResult {
    std::string groups;
    std::string err;
    std::string path;
};

LoadResult load(const std::string& name, const std::string& text) {
    LoadResult r;
    r.path = writeFile(name, text);
    // The capture has to exist before the Mesh, whose constructor does the reading and the
    // complaining, and its text is taken while it is still in place.
    StreamCapture err(std::cerr);
    const Mesh mesh(r.path.c_str());
    r.groups = describe(mesh);
    r.err = err.text();
    return r;
}

} // namespace

// A text with n delimiters gives n + 1 pieces, empty ones included, but an empty text gives none.
// The delimiter is matched as a whole: "----" at "--" is two delimiters with one empty piece
// between them, and ",," at ", " is no delimiter.
TEST(MeshSplit, PiecesBetweenDelimitersIncludingEmptyOnes) {
    struct Case {
        std::string text, delimiter;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"", " ", {}},
        {"word", " ", {"word"}},
        {"a b", " ", {"a", "b"}},
        {"a  b", " ", {"a", "", "b"}},
        {"a ", " ", {"a", ""}},
        {" a", " ", {"", "a"}},
        {" ", " ", {"", ""}},
        {"a\tb c", " ", {"a\tb", "c"}},
        {"v 1 2 3 4", " ", {"v", "1", "2", "3", "4"}},
        {"a, b,,c", ", ", {"a", "b,,c"}},
        {"a--b----c", "--", {"a", "b", "", "c"}},
        {"abc", "abcd", {"abc"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split(c.text, c.delimiter), c.pieces)
            << "\"" << c.text << "\" at \"" << c.delimiter << "\"";
}

TEST(MeshLoad, KeywordTable) {
    struct Case {
        const char* what;
        const char* file;
        const char* groups;
    };
    // Fields are split at single spaces and numbers are read as far as they parse. "v  1 2 3" has
    // the fields "", 1, 2, 3, and the first three give 0,1,2; "1\t2" is one field that stops at
    // the tab, so the 3 becomes y and the absent z is 0. Likewise "0/5/6" reads as index 0. The
    // rows with faces carry enough vertices and normals for them to be kept, since a dropped face
    // would print a message.
    const Case cases[] = {
        {"vertex", "g a\nv 1 2 3\n", "g[a] v(1,2,3)\n"},
        {"two spaces after the keyword", "g a\nv  1 2 3\n", "g[a] v(0,1,2)\n"},
        {"fourth number ignored", "g a\nv 1 2 3 4\n", "g[a] v(1,2,3)\n"},
        {"atof rules", "g a\nv 1e2 -.5 abc\nv  +2x 7\n", "g[a] v(100,-0.5,0) v(0,2,7)\n"},
        {"tab is an ordinary character", "g a\nv 1\t2 3\n", "g[a] v(1,3,0)\n"},
        {"missing fields read as 0", "g a\nv 1\nvn\nf 0\n", "g[a] v(1,0,0) n(0,0,0) f(0,0,0)\n"},
        {"normals", "g a\nvn 0 0 1\nvn 1 0 0\n", "g[a] n(0,0,1) n(1,0,0)\n"},
        {"face as index/texture/normal, fourth index dropped",
         "g a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvn 0 0 1\nvn 0 0 1\nf 0/5/6 1//2 2 3\nf 1 3 2\n",
         "g[a] v(0,0,0) v(1,0,0) v(0,1,0) v(1,1,0) n(0,0,1) n(0,0,1) f(0,1,2) f(1,3,2)\n"},
        {"leading space, capitals, tab and other keywords ignored",
         "g a\n v 1 1 1\nV 1 1 1\nG b\n\tv 1 1 1\nvt 0 1\n# v 1 1 1\nusemtl x\ns off\nvx 1 2 3\n",
         "g[a]\n"},
        {"g with a trailing space has an empty name", "g \nv 1 2 3\n", "g[] v(1,2,3)\n"},
        {"g without a name field", "g\nv 1 2 3\n", "g[] v(1,2,3)\n"},
        {"name is the second field only", "g left wing\n", "g[left]\n"},
        {"no final line feed", "g a\nv 1 2 3", "g[a] v(1,2,3)\n"},
        {"blank lines anywhere", "\n\ng a\n\nv 1 2 3\n\n\n", "g[a] v(1,2,3)\n"},
        {"two g lines in a row give an empty group", "g a\ng b\nv 1 2 3\n",
         "g[a]\ng[b] v(1,2,3)\n"},
        {"indices count within each group",
         "g a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 0 1 2\ng b\nv 5 5 5\nv 6 5 5\nv 5 6 5\nvn 0 "
         "1 "
         "0\nf 0 1 2\n",
         "g[a] v(0,0,0) v(1,0,0) v(0,1,0) n(0,0,1) f(0,1,2)\ng[b] v(5,5,5) v(6,5,5) v(5,6,5) "
         "n(0,1,0) f(0,1,2)\n"},
        {"lines before the first g go into an unnamed group", "v 1 2 3\ng a\nv 4 5 6\n",
         "g[] v(1,2,3)\ng[a] v(4,5,6)\n"},
        {"CR LF line ends", "g a\r\nv 1 2 3\r\nvn 0 0 1\r\n\r\ng b\r\n",
         "g[a] v(1,2,3) n(0,0,1)\ng[b]\n"},
        {"a face before the vertices it names",
         "g a\nf 0 1 2\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\n",
         "g[a] v(0,0,0) v(1,0,0) v(0,1,0) n(0,0,1) f(0,1,2)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoadResult r = load("table", c.file);
        EXPECT_EQ(r.groups, c.groups);
        // Ignored keywords, short lines and odd numbers must all pass without a message.
        EXPECT_EQ(r.err, "");
    }
}

TEST(MeshLoad, AFileWithoutAModelIsNamedInOneLine) {
    struct Case {
        const char* what;
        std::string file;
        const char* err; // after "PATH: "
    };
    // The line count includes blank lines and a last line without a line feed: the binary row
    // breaks after "\r\n" and after "\x1a\n", which makes 3. Its length of 16 is passed explicitly
    // because a plain C string would end at the first NUL.
    const Case cases[] = {
        {"empty", "", "is empty: no model to draw\n"},
        {"only comments", "# nothing here\n\nvt 0 1\n",
         "holds no model: none of its 3 lines is g, v, vn or f\n"},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         "holds no model: none of its 3 lines is g, v, vn or f\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoadResult r = load("nomodel", c.file);
        EXPECT_EQ(r.groups, "");
        EXPECT_EQ(r.err, r.path + ": " + c.err);
    }
}

// A million "g" lines once kept a million empty groups, each drawn twenty times a
// frame. Groups stay as the file gives them up to a bound no real model reaches.
TEST(MeshLoad, GroupsAreBoundedAndTheirOrderKept) {
    std::string atLimit, overLimit;
    for (int i = 0; i < 65536; ++i)
        atLimit += "g\n";
    overLimit = atLimit + "g one too many\n";
    atLimit += "v 1 2 3\n";

    LoadResult r = load("limit", atLimit);
    EXPECT_EQ(r.err, "");
    // LoadResult holds text only, so the file is loaded again to look at the groups themselves;
    // this has to happen before r is reused for the next file.
    const Mesh mesh(r.path.c_str());
    ASSERT_EQ(mesh.groups.size(), 65536u);
    EXPECT_EQ(mesh.groups.back().vertices.size(), 1u); // the last group is still the file's

    r = load("over", overLimit);
    // The bound refuses the whole model: the 65536 groups already read are not kept either.
    EXPECT_EQ(r.groups, "");
    EXPECT_EQ(r.err, r.path + ":65537: more than 65536 groups: the model is refused\n");

    // Lines before the first "g" make a group of their own, and count.
    r = load("over2", "v 0 0 0\n" + atLimit.substr(0, atLimit.size() - 8));
    EXPECT_EQ(r.err, r.path + ":65537: more than 65536 groups: the model is refused\n");
}

// The model's limits: at each limit it loads, one past it is refused in one line
// naming the file and the line, with nothing kept; a file larger than the size limit
// is refused before a line of it is read.
TEST(MeshLoad, VerticesNormalsFacesAndSizeAreBounded) {
    struct Case {
        const char* name;
        const char* line;
        std::size_t limit;
        const char* what;
    } cases[] = {
        {"vertices", "v 1 2 3\n", canopy::kMaxModelVertices, "vertices"},
        {"normals", "vn 0 0 1\n", canopy::kMaxModelVertices, "normals"},
        {"faces", "f 0 0 0\n", canopy::kMaxModelFaces, "faces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two groups, each with a vertex and a normal of its own: the limit is the
        // whole model's.
        std::string many;
        for (std::size_t i = c.line[0] == 'f' ? 0 : 2; i < c.limit; ++i)
            many += c.line;
        const std::size_t half = many.size() / 2 / std::strlen(c.line) * std::strlen(c.line);
        const std::string text = "g a\nv 0 0 0\nvn 0 0 1\n" + many.substr(0, half) +
                                 "g b\nv 0 0 0\nvn 0 0 1\n" + many.substr(half);
        LoadResult r = load(std::string("at-") + c.name, text);
        EXPECT_EQ(r.err.find("refused"), std::string::npos) << r.err;
        EXPECT_FALSE(r.groups.empty());
        r = load(std::string("over-") + c.name, text + c.line);
        EXPECT_EQ(r.groups, "");
        const long line = static_cast<long>(std::count(text.begin(), text.end(), '\n')) + 1;
        EXPECT_EQ(r.err, r.path + ":" + std::to_string(line) + ": more than " +
                             std::to_string(c.limit) + " " + c.what + ": the model is refused\n");
    }

    // A sparse file a byte over the size limit: refused by its size alone.
    const std::string path = writeFile("size", "v 0 0 0\n");
    std::filesystem::resize_file(path, canopy::kMaxModelBytes + 1);
    StreamCapture err(std::cerr);
    std::vector<MeshGroup> groups;
    EXPECT_FALSE(canopy::readMesh(path.c_str(), groups));
    EXPECT_TRUE(groups.empty());
    EXPECT_EQ(err.text(), path + ": 67108865 bytes, more than the 67108864 a model may hold: the "
                                 "model is refused\n");
}

TEST(MeshLoad, DroppedFacesBeyondTwentyAreCountedInOneLine) {
    std::string file = "g a\nv 0 0 0\nvn 0 0 1\n";
    for (int i = 0; i < 1000; ++i)
        file += "f 0 0 5\n";
    const LoadResult r = load("dropped", file);
    EXPECT_EQ(r.groups, "g[a] v(0,0,0) n(0,0,1)\n");
    std::string expected;
    for (int line = 4; line < 24; ++line)
        expected += r.path + ":" + std::to_string(line) +
                    ": face dropped: index 5 is not one of the group's 1 vertices\n";
    expected += r.path + ": 980 more faces dropped\n";
    EXPECT_EQ(r.err, expected);
}

// Two groups, so the default is seen to hold for a later group as well as the first.
TEST(MeshLoad, NewGroupsHaveTheDefaultColour) {
    const std::string path = writeFile("colour", "g a\ng b\n");
    const Mesh mesh(path.c_str());
    ASSERT_EQ(mesh.groups.size(), 2u);
    for (const MeshGroup& g : mesh.groups) {
        EXPECT_FLOAT_EQ(g.color[0], 0.6f);
        EXPECT_FLOAT_EQ(g.color[1], 0.6f);
        EXPECT_FLOAT_EQ(g.color[2], 0.6f);
        EXPECT_FLOAT_EQ(g.color[3], 1.0f);
    }
}

TEST(MeshLoad, FacesThatDoNotFitTheirGroupAreDroppedWithFileAndLine) {
    // Three vertices but one normal: a face fits only if its indices are 0 to 2 and its first
    // corner is 0.
    const char* header = "g a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\n"; // lines 1..5
    struct Case {
        const char* what;
        const char* faces; // from line 6
        const char* kept;  // faces kept
        const char* err;   // after "PATH:"
    };
    // An index too large for int is reported as 2147483647, so it is clamped and cannot wrap round
    // to a valid one. The last row shows that only the first corner needs a normal: "f 1 0 2" is
    // dropped, while "f 0 2 1" stays although vertices 2 and 1 have none.
    const Case cases[] = {
        {"index past the vertices", "f 0 1 3\nf 0 1 2\n", " f(0,1,2)",
         "6: face dropped: index 3 is not one of the group's 3 vertices\n"},
        {"negative index", "f 0 1 2\nf -1 1 2\n", " f(0,1,2)",
         "7: face dropped: index -1 is not one of the group's 3 vertices\n"},
        {"index beyond int", "f 0 99999999999 2\n", "",
         "6: face dropped: index 2147483647 is not one of the group's 3 vertices\n"},
        {"first corner without a normal", "f 1 0 2\nf 0 2 1\n", " f(0,2,1)",
         "6: face dropped: first corner 1 has no normal (the group has 1)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoadResult r = load("faces", std::string(header) + c.faces);
        EXPECT_EQ(r.groups,
                  std::string("g[a] v(0,0,0) v(1,0,0) v(0,1,0) n(0,0,1)") + c.kept + "\n");
        EXPECT_EQ(r.err, r.path + ":" + c.err);
    }

    // Counts are the group's own: a face valid in one group is checked again in the next.
    const LoadResult r = load("faces2", std::string(header) + "f 0 1 2\ng b\nv 0 0 0\nf 0 1 2\r\n");
    // Group b has one vertex and no normals, so its face fails both rules. The message names index
    // 1, not the missing normal of corner 0: the vertex indices of all corners are checked first.
    EXPECT_EQ(r.groups, "g[a] v(0,0,0) v(1,0,0) v(0,1,0) n(0,0,1) f(0,1,2)\ng[b] v(0,0,0)\n");
    EXPECT_EQ(r.err, r.path + ":9: face dropped: index 1 is not one of the group's 1 vertices\n");
}

// A file that counts from 1, as an OBJ export does: each face that names the
// vertex past the end gets its line, and one more line, once for the file, says
// why. A file that counts from 0 never gets it (the cases above: each uses 0).
TEST(MeshLoad, AFileCountingFromOneGetsOneHintAfterItsDroppedFaces) {
    const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                               "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n";
    const std::string hint =
        ": every face fits with each index one less: this format counts a "
        "group's vertices from 0, not from 1 as OBJ files do (canopy-data(5))\n";
    // Two groups, lines 1..11 and 12..22: "f 1 2 3" fits either way, "f 1 3 4" only from 1.
    const LoadResult r = load("from-one", "g a\n" + square + "f 1 2 3\nf 1 3 4\ng b\n" + square +
                                              "f 4 3 1\nf 2 3 4\n");
    EXPECT_EQ(r.err,
              r.path + ":11: face dropped: index 4 is not one of the group's 4 vertices\n" +
                  r.path + ":21: face dropped: index 4 is not one of the group's 4 vertices\n" +
                  r.path + ":22: face dropped: index 4 is not one of the group's 4 vertices\n" +
                  r.path + hint);
    // One face that only fits counted from 0 (it names vertex 0): no hint.
    const LoadResult mixed = load("mixed", "g a\n" + square + "f 1 3 4\nf 0 1 2\n");
    EXPECT_EQ(mixed.err,
              mixed.path + ":10: face dropped: index 4 is not one of the group's 4 vertices\n");
}

TEST(MeshLoad, MissingFileAndDirectory) {
    const std::string dir = canopy_test::tempDir("mesh_missing");
    {
        const std::string path = dir + "/absent.data";
        // Each half has its own block, so this capture of std::cerr is gone before the next one
        // begins.
        StreamCapture err(std::cerr);
        const Mesh mesh(path.c_str());
        EXPECT_TRUE(mesh.groups.empty());
        EXPECT_EQ(err.text(), path + " not found\n");
    }
    {
        // A directory opens but cannot be read: an empty mesh and one line.
        StreamCapture err(std::cerr);
        const Mesh mesh(dir.c_str());
        EXPECT_TRUE(mesh.groups.empty());
        const std::string text = err.text();
        // Only the number of lines and the leading path are pinned here, not the wording after it.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_EQ(text.rfind(dir, 0), 0u) << text;
    }
}

TEST(MeshGroupWalk, SkipsFacesMadeInvalidAfterLoading) {
    MeshGroup g;
    g.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    g.normals = {{0, 0, 1}, {0, 1, 0}};
    // Valid vertices are 0 to 2 and valid normals 0 and 1. The last three faces break the vertex
    // range in turn: far past the end, negative, and exactly one past the end in a middle corner.
    g.faces = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {0, 1, 7}, {-2, 0, 1}, {0, 3, 1}};
    // x + 2 * y numbers the three vertices 0, 1 and 2, so a pair tells which normal and which
    // first corner the walk passed. Face 2 starts at vertex 1 and gives (1, 1).
    std::vector<std::pair<float, float>> seen; // (normal.y, first vertex x + 2 * y)
    g.forEachFace([&](const Vector3& n, const Vector3& a, const Vector3&, const Vector3&) {
        seen.push_back({n.y, a.x + 2 * a.y});
    });
    // Faces 0 and 2 are drawable; face 1 starts at vertex 2, which has no normal.
    const std::vector<std::pair<float, float>> expected = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    EXPECT_EQ(seen, expected);
    // The same rules asked directly, one face at a time: fitting, first corner without a normal,
    // index equal to the vertex count, negative index.
    EXPECT_TRUE(g.canDraw({0, 1, 2}));
    EXPECT_FALSE(g.canDraw({2, 1, 0}));
    EXPECT_FALSE(g.canDraw({0, 1, 3}));
    EXPECT_FALSE(g.canDraw({0, -1, 1}));
}

// A model larger than the free memory is refused like any other bad file: one line,
// nothing kept, the memory given back. Run in a child with 48 MiB to spare, where
// four million two-byte face lines would take 80 MiB.
TEST(MeshLoad, RunningOutOfMemoryRefusesTheModelInOneLine) {
    if (!canopy_test::addressLimitUsable())
        GTEST_SKIP() << "an address-space limit cannot hold a sanitizer's shadow memory";
    std::string faces = "g a\nv 0 0 0\nvn 0 0 1\n";
    faces.reserve(8u << 20);
    // Within the face limit, but more than the headroom holds.
    for (int i = 0; i < 1000000; ++i)
        faces += "f\n";
    const std::string path = writeFile("memory", faces);
    faces = std::string();
    constexpr std::size_t kHeadroom = 16u << 20;
    const canopy_test::LimitedRun run = canopy_test::runWithAddressLimit(kHeadroom, [&] {
        int status = 0;
        {
            const Mesh mesh(path.c_str());
            status = mesh.groups.empty() ? 0 : 2;
        }
        if (status == 0 && !canopy_test::canAllocate(kHeadroom - (4u << 20)))
            status = 4;
        return status;
    });
    EXPECT_EQ(run.status, 0) << "2: groups kept, 4: memory kept, -1: died";
    EXPECT_EQ(run.err, path + ": not enough memory to read the model\n");
}
