// Mesh: the line-oriented model file ("g", "v", "vn", "f") read into groups, and the
// immediate-mode drawing of one group. Loading needs only the standard library;
// MeshGroup::draw needs a current GL context.
#include "assets/mesh.h"

#include "platform/file_check.h"
#include "platform/report.h"

#include <GL/gl.h>

#include <climits>
#include <cstdlib>
#include <iostream>
#include <new>
#include <optional>

namespace {

// The first `limit` pieces that split() would give, without building the rest: a
// hostile line of a million spaces must not become a million strings.
std::vector<std::string> splitPieces(const std::string& text, const std::string& delimiter,
                                     std::size_t limit) {
    std::vector<std::string> pieces;
    if (text.empty() || limit == 0)
        return pieces;
    std::size_t pos = 0;
    // An empty delimiter would never advance; the whole text is then one piece.
    std::size_t p = delimiter.empty() ? std::string::npos : text.find(delimiter, pos);
    while (p != std::string::npos) {
        pieces.push_back(text.substr(pos, p - pos));
        if (pieces.size() == limit)
            return pieces;
        pos = p + delimiter.size();
        p = text.find(delimiter, pos);
    }
    pieces.push_back(text.substr(pos));
    return pieces;
}

// atoi's reading (white space, sign, digits) without its undefined overflow: values
// beyond int saturate, which makes them out of range as indices anyway.
int toIndex(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// More groups than any real model needs: a file of a million "g" lines would keep a
// million empty groups, and the credits walk every group twenty times a frame.
constexpr std::size_t kMaxGroups = canopy::kMaxModelGroups;
// Dropped faces are reported one line each up to this many, the rest in one count.
constexpr long kMaxDroppedFaceLines = 20;

// The group being read, with the file line of each face for the messages about faces
// that turn out not to fit the group's final vertex and normal counts.
struct PendingGroup {
    MeshGroup group;
    std::vector<long> faceLines;
};

struct MeshReader {
    const char* fileName;
    std::vector<MeshGroup>& groups;
    std::optional<PendingGroup> current;
    long droppedFaces = 0;
    // Whether every face read so far would fit its group with each index one
    // less: an OBJ-style file, which counts from 1.
    bool fitsFromOne = true;
    std::size_t vertices = 0, normals = 0, faces = 0; // in all groups so far

    void finishGroup();
    bool read(std::istream& in); // false when the file holds no usable model
};

void MeshReader::finishGroup() {
    if (!current)
        return;
    MeshGroup& g = current->group;
    std::vector<MeshFace> kept;
    kept.reserve(g.faces.size());
    for (std::size_t k = 0; k < g.faces.size(); ++k) {
        const MeshFace& f = g.faces[k];
        const MeshFace fromOne{f.i0 - 1, f.i1 - 1, f.i2 - 1};
        if (f.i0 == INT_MIN || f.i1 == INT_MIN || f.i2 == INT_MIN || !g.canDraw(fromOne))
            fitsFromOne = false;
        if (g.canDraw(f)) {
            kept.push_back(f);
            continue;
        }
        if (++droppedFaces > kMaxDroppedFaceLines)
            continue;
        const auto vertexCount = static_cast<long long>(g.vertices.size());
        const auto outside = [&](int index) { return index < 0 || index >= vertexCount; };
        if (outside(f.i0) || outside(f.i1) || outside(f.i2)) {
            const int bad = outside(f.i0) ? f.i0 : outside(f.i1) ? f.i1 : f.i2;
            canopy::reportFileLine(fileName, current->faceLines[k],
                                   "face dropped: index %d is not one of the group's %lld vertices",
                                   bad, vertexCount);
        } else {
            canopy::reportFileLine(
                fileName, current->faceLines[k],
                "face dropped: first corner %d has no normal (the group has %zu)", f.i0,
                g.normals.size());
        }
    }
    g.faces = std::move(kept);
    groups.push_back(std::move(g));
    current.reset();
}

Vector3 readVector(const std::vector<std::string>& fields) {
    const auto number = [&](std::size_t i) {
        return i < fields.size() ? static_cast<float>(std::atof(fields[i].c_str())) : 0.0f;
    };
    return Vector3{number(1), number(2), number(3)};
}

bool MeshReader::read(std::istream& in) {
    std::string line;
    long lineNumber = 0;
    bool anyModelLine = false;
    while (std::getline(in, line)) {
        ++lineNumber;
        // A file written with CR LF line ends reads like one with LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only the keyword and the three fields after it are ever read.
        const std::vector<std::string> fields = splitPieces(line, " ", 4);
        if (fields.empty())
            continue;
        const std::string& keyword = fields[0];
        const bool isGroup = keyword == "g";
        const bool isVertex = keyword == "v";
        const bool isNormal = keyword == "vn";
        const bool isFace = keyword == "f";
        if (!isGroup && !isVertex && !isNormal && !isFace)
            continue;
        anyModelLine = true;
        // Lines before the first "g" go into a group with an empty name.
        if (isGroup || !current) {
            finishGroup();
            if (groups.size() >= kMaxGroups) {
                canopy::reportFileLine(fileName, lineNumber,
                                       "more than %zu groups: the model is refused", kMaxGroups);
                groups.clear();
                return false;
            }
            current.emplace();
            if (isGroup) {
                current->group.name = fields.size() > 1 ? fields[1] : std::string();
                continue;
            }
        }
        std::size_t& count = isVertex ? vertices : isNormal ? normals : faces;
        const std::size_t limit = isFace ? canopy::kMaxModelFaces : canopy::kMaxModelVertices;
        if (++count > limit) {
            canopy::reportFileLine(fileName, lineNumber, "more than %zu %s: the model is refused",
                                   limit,
                                   isVertex   ? "vertices"
                                   : isNormal ? "normals"
                                              : "faces");
            groups.clear();
            return false;
        }
        if (isVertex) {
            current->group.vertices.push_back(readVector(fields));
        } else if (isNormal) {
            current->group.normals.push_back(readVector(fields));
        } else {
            const auto index = [&](std::size_t i) {
                return i < fields.size() ? toIndex(fields[i].c_str()) : 0;
            };
            current->group.faces.push_back(MeshFace{index(1), index(2), index(3)});
            current->faceLines.push_back(lineNumber);
        }
    }
    const bool readError = in.bad();
    if (readError)
        canopy::reportFile(fileName, "read error after line %ld", lineNumber);
    finishGroup();
    if (droppedFaces > kMaxDroppedFaceLines)
        canopy::reportFile(fileName, "%ld more faces dropped", droppedFaces - kMaxDroppedFaceLines);
    // Every face fits once each index is one less: the file counts from 1, as OBJ
    // files do. One line says so, after the faces it cost.
    if (droppedFaces > 0 && fitsFromOne)
        canopy::reportFile(fileName,
                           "every face fits with each index one less: this format counts a "
                           "group's vertices from 0, not from 1 as OBJ files do (canopy-data(5))");
    if (!anyModelLine && !in.bad()) {
        if (lineNumber == 0)
            canopy::reportFile(fileName, "is empty: no model to draw");
        else
            canopy::reportFile(fileName, "holds no model: none of its %ld lines is g, v, vn or f",
                               lineNumber);
    }
    return anyModelLine && !readError;
}

} // namespace

std::vector<std::string> split(const std::string& text, const std::string& delimiter) {
    return splitPieces(text, delimiter, std::string::npos);
}

Mesh::Mesh(const char* fileName) {
    canopy::readMesh(fileName, groups);
}

bool canopy::readMesh(const char* fileName, std::vector<MeshGroup>& groups, bool* opened) {
    const char* shownName = fileName ? fileName : "(no file name)";
    if (opened)
        *opened = false;
    canopy::ReadFile file = canopy::openReadFileOrRefuse(fileName);
    if (file.nonFileKind())
        return false;
    // The size of what was opened, not of whatever the name holds by now.
    const std::int64_t bytes = file.size();
    canopy::FileStream in(std::move(file));
    if (!fileName || !in) {
        std::cerr << shownName << " not found" << std::endl;
        return false;
    }
    if (opened)
        *opened = true;

    groups.clear();
    if (bytes > static_cast<std::int64_t>(canopy::kMaxModelBytes)) {
        canopy::reportFile(shownName,
                           "%llu bytes, more than the %llu a model may hold: the model is refused",
                           static_cast<unsigned long long>(bytes), canopy::kMaxModelBytes);
        return false;
    }
    MeshReader reader{shownName, groups, std::nullopt};
    try {
        return reader.read(in);
    } catch (const std::bad_alloc&) {
        // Arrays grow with the file: a model larger than the free memory is refused
        // like any other bad file, with everything read so far released.
        std::vector<MeshGroup>().swap(groups);
        reader.current.reset();
        canopy::reportFile(shownName, "not enough memory to read the model");
        return false;
    }
}

void MeshGroup::draw() const {
    // A group without faces (two "g" lines in a row) keeps its place in the model
    // but costs no GL call: a model of many empty groups must not slow every frame.
    if (faces.empty())
        return;
    glColor4f(color[0], color[1], color[2], color[3]);
    glBegin(GL_TRIANGLES);
    forEachFace([](const Vector3& n, const Vector3& a, const Vector3& b, const Vector3& c) {
        glNormal3f(n.x, n.y, n.z);
        glVertex3f(a.x, a.y, a.z);
        glVertex3f(b.x, b.y, b.z);
        glVertex3f(c.x, c.y, c.z);
    });
    glEnd();
}
