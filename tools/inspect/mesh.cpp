// canopy-inspect mesh FILE [--dump]: loads a model as the credits do and prints one
// line per group (name, vertex, normal and face counts), with --dump its vertices too.
#include "registry.h"

#include "assets/mesh.h"

#include <cstdio>
#include <fstream>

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

    // The loader prints its own line for a file it cannot open or read (a directory);
    // this probe only decides the exit status.
    std::ifstream probe(file);
    probe.peek();
    const bool readable = probe.is_open() && !probe.bad();
    probe.close();
    const Mesh mesh(file.c_str());
    if (!readable)
        return 1;
    for (const MeshGroup& g : mesh.groups) {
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
