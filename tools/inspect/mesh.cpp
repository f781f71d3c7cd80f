// canopy-inspect mesh FILE [--dump]: loads a model as the credits do and prints one
// line per group (name, vertex, normal and face counts), with --dump its vertices too.
#include "registry.h"

#include "assets/mesh.h"

#include <cstdio>
#include <vector>

namespace {

const char* const kMeshUsage = "FILE [--dump]";

int meshUsage() {
    return inspectUsage("mesh", kMeshUsage);
}

struct {
    std::string file;
    int dumps = 0; // times --dump was given
} meshArgs;

void defineMesh(InspectArguments& arguments) {
    arguments.required("FILE", meshArgs.file, "A model file");
    arguments.flag("--dump", meshArgs.dumps, "Print each group's vertices too");
}

int runMesh() {
    const std::string& file = meshArgs.file;
    if (file.empty() || meshArgs.dumps > 1)
        return meshUsage();
    const bool dump = meshArgs.dumps == 1;

    // The loader prints its own line for a file it cannot open (a directory, a named
    // pipe, which it never waits on); only that decides the exit status.
    std::vector<MeshGroup> groups;
    bool opened = false;
    canopy::readMesh(file.c_str(), groups, &opened);
    if (!opened)
        return 1;
    for (const MeshGroup& g : groups) {
        std::printf("%s %zu %zu %zu\n", g.name.c_str(), g.vertices.size(), g.normals.size(),
                    g.faces.size());
        if (!dump)
            continue;
        for (const Vector3& v : g.vertices)
            std::printf("v %g %g %g\n", static_cast<double>(v.x), static_cast<double>(v.y),
                        static_cast<double>(v.z));
    }
    return 0;
}

const InspectCommand kMeshCommand{
    {"mesh", kMeshUsage, "The groups of a model file", defineMesh, runMesh}};

} // namespace
