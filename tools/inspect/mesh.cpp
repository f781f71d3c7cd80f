// canopy-inspect mesh FILE [--dump]: loads a model as the credits do and prints one
// line per group (name, vertex, normal and face counts), with --dump its vertices too.
#include "registry.h"

#include "assets/mesh.h"

#include <cstdio>
#include <fstream>

namespace {

const char* const kMeshUsage = "FILE [--dump]";

int meshUsage() {
    std::fprintf(stderr, "usage: canopy-inspect mesh %s\n", kMeshUsage);
    return 2;
}

int runMesh(const std::vector<std::string>& args) {
    std::string file;
    bool dump = false;
    for (const std::string& a : args) {
        if (a == "--dump" && !dump)
            dump = true;
        else if (!a.empty() && a[0] != '-' && file.empty())
            file = a;
        else
            return meshUsage();
    }
    if (file.empty())
        return meshUsage();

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

const InspectCommand kMeshCommand{{"mesh", kMeshUsage, runMesh}};

} // namespace
