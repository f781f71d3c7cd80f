// Screenshots: the finished frame, read back before the swap, saved as an
// 800 x 600 PNG named by its demo time ("canopy-093.45.png") in the shots folder.
// Written with libpng's simplified API under a temporary name beside the target,
// then renamed without ever replacing a file: a name that exists gets "-1", "-2"...
// Needs a current GL context for the read-back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace canopy {

// Where screenshots go (the folder the program was started from, or --shots),
// and the data folder, into which nothing is ever written. Absolute paths.
void setShotFolders(const std::string& shotsFolder, const std::string& dataFolder);

// True when `folder` is `dataFolder` or lies inside it (both must exist).
bool folderInsideData(const std::string& folder, const std::string& dataFolder);

// Asks for the frame being drawn to be saved before it is shown.
void requestScreenshot();

// Called by drawFrame after the overlay, before the picture is scaled into the
// window: when asked, reads back the 800 x 600 picture and saves it. One line on
// standard error names the file, or says why there is none.
void takeRequestedScreenshot(float t);

// "canopy-SSS.CC.png" for demo time t (seconds, 0 to 999.99), or with
// "-N" before ".png" when suffix N > 0.
std::string screenshotName(float t, int suffix = 0);

// Saves `rgb` (width x height, 3 bytes a pixel, rows bottom first as GL reads
// them) as a PNG named for t in `folder`. Returns the path written, or "" after
// one line on standard error.
std::string saveScreenshot(const std::string& folder, float t, const std::vector<std::uint8_t>& rgb,
                           int width, int height);

} // namespace canopy
