// Screenshots: read-back of the picture, the file name, and the PNG written
// beside its final name and renamed without replacing anything. Needs libpng.
#include "driver/screenshot.h"

#include "platform/report.h"

#include <GL/gl.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kShotWidth = 800;  // pixels
constexpr int kShotHeight = 600; // pixels
constexpr int kMaxSuffix = 9999; // then the folder is called full of that moment

bool requested = false;
std::string shotsFolder;
std::string dataFolder;

// Reads the picture (the framebuffer bound for reading) as RGB, rows bottom first.
std::vector<std::uint8_t> readPicture() {
    std::vector<std::uint8_t> rgb(static_cast<size_t>(kShotWidth) * kShotHeight * 3);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, kShotWidth, kShotHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPopClientAttrib();
    return rgb;
}

// Moves `from` to `to` unless `to` exists; false with errno EEXIST when it does.
bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

} // namespace

void setShotFolders(const std::string& shots, const std::string& data) {
    shotsFolder = shots;
    dataFolder = data;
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
    requested = true;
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
    std::string temp = (dir / ("." + screenshotName(t) + ".XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        canopy::reportFile(first, "cannot save the screenshot: %s", std::strerror(errno));
        return "";
    }
    // mkstemp makes the file private; a picture gets the usual permissions.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        canopy::reportFile(first, "cannot save the screenshot: %s", std::strerror(errno));
        ::close(fd);
        ::unlink(temp.c_str());
        return "";
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // A negative stride: the rows are bottom first, as the GL reads them.
    errno = 0;
    bool written = png_image_write_to_stdio(&image, file, 0, rgb.data(), -(width * 3), nullptr);
    // libpng says only "Write Error" when the disk is full: errno has the reason.
    std::string reason = written ? "" : errno != 0 ? std::strerror(errno) : image.message;
    png_image_free(&image);
    if (std::fflush(file) != 0 && written) {
        written = false;
        reason = std::strerror(errno);
    }
    if (std::fclose(file) != 0 && written) {
        written = false;
        reason = std::strerror(errno);
    }
    if (!written) {
        canopy::reportFile(first, "cannot save the screenshot: %s", reason.c_str());
        ::unlink(temp.c_str());
        return "";
    }
    for (int suffix = 0; suffix <= kMaxSuffix; ++suffix) {
        std::string path = (dir / screenshotName(t, suffix)).string();
        if (renameNoReplace(temp, path)) {
            canopy::report("screenshot saved: %s", path.c_str());
            return path;
        }
        if (errno != EEXIST) {
            canopy::reportFile(path, "cannot save the screenshot: %s", std::strerror(errno));
            ::unlink(temp.c_str());
            return "";
        }
    }
    canopy::reportFile(first, "cannot save the screenshot: every name up to -%d is taken",
                       kMaxSuffix);
    ::unlink(temp.c_str());
    return "";
}

void takeRequestedScreenshot(float t) {
    if (!requested)
        return;
    requested = false;
    if (shotsFolder.empty()) {
        canopy::report("no folder for screenshots");
        return;
    }
    if (!dataFolder.empty() && folderInsideData(shotsFolder, dataFolder)) {
        canopy::report("screenshots are never written into the data folder (%s): choose "
                       "another with --shots",
                       shotsFolder.c_str());
        return;
    }
    std::vector<std::uint8_t> rgb = readPicture();
    saveScreenshot(shotsFolder, t, rgb, kShotWidth, kShotHeight);
}

void resetScreenshots() {
    requested = false;
    shotsFolder.clear();
    dataFolder.clear();
}
