// The module lookup: the running program's folder first, then the installed
// modules' folder beside it, each opened with every symbol bound at once.
#include "platform/module.h"

#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <mutex>

namespace canopy {

// Loads shared libraries by file name and finds symbols in them. moduleSymbol keeps one entry per
// name: the first request runs openModule, and later ones go straight to dlsym or repeat the
// stored failure, so a failed module is not tried again.
const char* installedModulesFromPrograms() {
    return CANOPY_INSTALLED_MODULES;
}

namespace {

void* openModule(const char* name, std::string& error) {
    std::error_code ec;
    const std::filesystem::path programs =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    // The ".." is folded as text: with programs in /usr/bin and "../lib/canopy", the second
    // candidate lies in /usr/lib/canopy.
    const std::filesystem::path candidates[] = {
        programs / name, (programs / installedModulesFromPrograms() / name).lexically_normal()};
    for (const std::filesystem::path& path : candidates) {
        std::error_code missing;
        if (programs.empty() || !std::filesystem::is_regular_file(path, missing))
            continue;
        if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
        const char* why = ::dlerror();
        error = why ? why : path.string() + ": cannot be loaded";
        // A file that exists but does not load ends the search, so its own error is reported and
        // the second folder is not tried.
        return nullptr;
    }
    error = std::string("cannot find ") + name + " beside the program or in " +
            (programs / installedModulesFromPrograms()).lexically_normal().string();
    return nullptr;
}

} // namespace

void* moduleSymbol(const char* name, const char* symbol, std::string& error) {
    static std::mutex lock;
    static std::map<std::string, void*> opened; // null: tried and failed
    static std::map<std::string, std::string> failures;
    // Held through the open as well, so two threads asking for the same new module cannot both
    // load it.
    std::lock_guard guard(lock);
    auto [at, fresh] = opened.try_emplace(name, nullptr);
    if (fresh) {
        std::string why;
        at->second = openModule(name, why);
        failures[name] = why;
    }
    if (!at->second) {
        error = failures[name];
        return nullptr;
    }
    void* address = ::dlsym(at->second, symbol);
    if (!address)
        error = std::string(name) + " has no " + symbol;
    return address;
}

} // namespace canopy
