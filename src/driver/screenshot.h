// Screenshots: the finished frame, read back before the swap, saved as an
// 800 x 600 PNG named by its demo time ("canopy-093.45.png") in the shots folder.
// Written with libpng's simplified API under a temporary name beside the target,
// then renamed without ever replacing a file: a name that exists gets "-1", "-2"...
// Needs a current GL context for the read-back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Viewport;

// Where screenshots go (the folder the program was started from, or --shots),
// and the data folder, into which nothing is ever written. Absolute paths.
void setShotFolders(const std::string& shotsFolder, const std::string& dataFolder);

// True when `folder` is `dataFolder` or lies inside it (both must exist).
bool folderInsideData(const std::string& folder, const std::string& dataFolder);

// Asks for the frame being drawn to be saved before it is shown.
void requestScreenshot();

// Called by drawFrame after the overlay and before the swap: when asked, reads
// back the picture `box` of the framebuffer, scaled to 800 x 600 when it is
// another size, and saves it. One line on standard error names the file, or
// says why there is none.
void takeRequestedScreenshot(float t, const Viewport& box);

// "canopy-SSS.CC.png" for demo time t (seconds, 0 to 999.99), or with
// "-N" before ".png" when suffix N > 0.
std::string screenshotName(float t, int suffix = 0);

// Saves `rgb` (width x height, 3 bytes a pixel, rows bottom first as GL reads
// them) as a PNG named for t in `folder`. Returns the path written, or "" after
// one line on standard error.
std::string saveScreenshot(const std::string& folder, float t, const std::vector<std::uint8_t>& rgb,
                           int width, int height);

// Forgets the request and the folders (tests).
void resetScreenshots();
