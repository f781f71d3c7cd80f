// Screenshots: read-back of the picture, the file name, and the PNG written
// beside its final name (media/png_file.h) and renamed without replacing anything.
#include "driver/live/screenshot.h"

#include "driver/live/live_state.h"
#include "facts/picture.h"
#include "media/png_file.h"
#include "platform/atomic_file.h"
#include "platform/report.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>

namespace canopy {

namespace {

constexpr int kMaxSuffix = 9999; // then the folder is called full of that moment

canopy::ShotState& shots = canopy::live.shots;

// Reads width x height of the framebuffer bound for reading as RGB, rows bottom first.
std::vector<std::uint8_t> readRgb(int width, int height) {
    std::vector<std::uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPopClientAttrib();
    return rgb;
}

// The shots folder, or "" after one line saying why there is none to write into.
std::string shotFolder() {
    if (shots.shotsFolder.empty()) {
        canopy::report("no folder for screenshots");
        return "";
    }
    if (!shots.dataFolder.empty() && folderInsideData(shots.shotsFolder, shots.dataFolder)) {
        canopy::report("screenshots are never written into the data folder (%s): choose "
                       "another with --shots",
                       shots.shotsFolder.c_str());
        return "";
    }
    return shots.shotsFolder;
}

} // namespace

void setShotFolders(const std::string& shotsFolder, const std::string& dataFolder) {
    shots.shotsFolder = shotsFolder;
    shots.dataFolder = dataFolder;
}

bool folderInsideData(const std::string& folder, const std::string& data) {
    // Links resolved and any trailing separator dropped, then compared by elements.
    auto resolve = [](const std::string& path, std::filesystem::path& out) {
        std::error_code ec;
        out = std::filesystem::weakly_canonical(path, ec);
        while (!ec && out.has_relative_path() && out.filename().empty())
            out = out.parent_path();
        return !ec;
    };
    std::filesystem::path f, d;
    if (!resolve(folder, f) || !resolve(data, d))
        return false;
    auto [dataEnd, folderAt] = std::mismatch(d.begin(), d.end(), f.begin(), f.end());
    return dataEnd == d.end();
}

void requestScreenshot() {
    shots.requested = true;
}

void requestWindowShot() {
    shots.windowRequested = true;
}

std::string screenshotName(float t, int suffix) {
    double seconds = std::clamp(static_cast<double>(t), 0.0, 999.99);
    char name[64];
    if (suffix > 0)
        std::snprintf(name, sizeof name, "canopy-%06.2f-%d.png", seconds, suffix);
    else
        std::snprintf(name, sizeof name, "canopy-%06.2f.png", seconds);
    return name;
}

std::string saveScreenshot(const std::string& folder, float t, const std::vector<std::uint8_t>& rgb,
                           int width, int height) {
    if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * height * 3) {
        canopy::report("screenshot of %d x %d pixels has no picture to save", width, height);
        return "";
    }
    std::filesystem::path dir(folder);
    std::string first = (dir / screenshotName(t)).string();
    canopy::AtomicFile file;
    std::string reason, png;
    // Rows bottom first, as the GL reads them.
    const canopy::PngPicture picture{
        width, height, 3, std::span(rgb).first(static_cast<size_t>(width) * height * 3), true};
    if (!file.create(first, reason) || !canopy::writePng(file, picture, png, reason)) {
        canopy::reportFile(first, "cannot save the screenshot: %s", reason.c_str());
        return "";
    }
    // Never replaces a file: the finished picture takes the first free name.
    for (int suffix = 0; suffix <= kMaxSuffix; ++suffix) {
        std::string path = (dir / screenshotName(t, suffix)).string();
        if (file.commit(canopy::ExistingFile::Refuse, reason, path)) {
            canopy::report("screenshot saved: %s", path.c_str());
            return path;
        }
        if (!file.refused()) {
            canopy::reportFile(path, "cannot save the screenshot: %s", reason.c_str());
            return "";
        }
    }
    canopy::reportFile(first, "cannot save the screenshot: every name up to -%d is taken",
                       kMaxSuffix);
    return "";
}

void takeRequestedScreenshot(float t) {
    if (!shots.requested)
        return;
    shots.requested = false;
    std::string folder = shotFolder();
    if (folder.empty())
        return;
    // The picture at its own size: 800 x 600, or under --native the window's box.
    const PictureSize size = canopy::live.display.pictureSize;
    saveScreenshot(folder, t, readRgb(size.width, size.height), size.width, size.height);
}

void takeRequestedWindowShot(float t, int width, int height) {
    if (!shots.windowRequested)
        return;
    shots.windowRequested = false;
    std::string folder = shotFolder();
    if (folder.empty())
        return;
    saveScreenshot(folder, t, readRgb(std::max(width, 0), std::max(height, 0)), width, height);
}

} // namespace canopy
