// Mesh: a model of named groups, each with vertices, per-vertex normals, triangles
// and a colour, read from a line-oriented text file. Drawing needs a GL context.
#pragma once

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
};

class Mesh {
public:
    std::vector<MeshGroup> groups;

    explicit Mesh(const char* fileName);
};

// Pieces of `text` between occurrences of `delimiter`, empty pieces included.
std::vector<std::string> split(const std::string& text, const std::string& delimiter);
