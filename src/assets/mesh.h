// Mesh: a model of named groups, each with vertices, per-vertex normals, triangles
// and a colour, read from a line-oriented text file. Drawing needs a GL context.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct MeshFace {
    int i0;
    int i1;
    int i2;
};

class MeshGroup {
  public:
    std::string name;
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals; // normal k belongs to vertex k
    std::vector<MeshFace> faces;
    float color[4] = {0.6f, 0.6f, 0.6f, 1.0f};

    // Triangles with the current GL state, each shaded by its first corner's normal.
    void draw() const;

    // Whether every corner of `face` is a vertex and its first corner has a normal.
    // The loader drops other faces; draw() skips any added later.
    bool canDraw(const MeshFace& face) const {
        const auto inRange = [](int index, std::size_t size) {
            return index >= 0 && static_cast<std::size_t>(index) < size;
        };
        return inRange(face.i0, vertices.size()) && inRange(face.i1, vertices.size()) &&
               inRange(face.i2, vertices.size()) && inRange(face.i0, normals.size());
    }

    // Calls visit(normal, v0, v1, v2) for each drawable face in order: exactly what
    // draw() sends to GL, so the walk can be checked without a context.
    template <class Visit> void forEachFace(Visit&& visit) const {
        for (const MeshFace& f : faces) {
            if (canDraw(f))
                visit(normals[f.i0], vertices[f.i0], vertices[f.i1], vertices[f.i2]);
        }
    }
};

class Mesh {
  public:
    std::vector<MeshGroup> groups;

    explicit Mesh(const char* fileName);
};

namespace canopy {

// The largest model read, so that a file saved by mistake cannot hold the frame
// loop or the memory: the file's size, and the vertices, normals and faces of all
// its groups together. A model beyond any of them is refused with one line, at
// start-up and when it is read again.
inline constexpr unsigned long long kMaxModelBytes = 64ull * 1024 * 1024;
inline constexpr std::size_t kMaxModelVertices = 1u << 20; // v lines; vn lines alike
inline constexpr std::size_t kMaxModelFaces = 1u << 20;
inline constexpr std::size_t kMaxModelGroups = 65536;

// Mesh's reading into `groups`: false, after one line on standard error naming the
// file, when it cannot be opened or read, is refused (a limit above), or holds no
// model line.
// Faces dropped for bad indices are reported and the rest kept: still true.
// `opened`, when given, says whether the file could be opened and read at all.
bool readMesh(const char* fileName, std::vector<MeshGroup>& groups, bool* opened = nullptr);

} // namespace canopy

// Pieces of `text` between occurrences of `delimiter`, empty pieces included.
std::vector<std::string> split(const std::string& text, const std::string& delimiter);
