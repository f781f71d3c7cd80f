// Screenshots: F12 saves the picture as the score drew it, at its own size, without the
// overlay; Shift+F12 the window as it is shown (the scaled picture, its bars and
// the overlay), at the window's size. Both are read back before the swap and
// named by their demo time ("canopy-093.45.png") in the shots folder.
// Written by the one PNG writer (media/png_file.h) under a temporary name beside
// the target, then renamed without ever replacing a file: a name that exists gets
// "-1", "-2"...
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

// Asks for the picture of the frame being drawn to be saved (F12).
void requestScreenshot();
// Asks for the window as this frame shows it to be saved (Shift+F12).
void requestWindowShot();

// Called by drawFrame with the picture's framebuffer bound, before the picture is
// scaled into the window: when asked, reads back the picture (800 x 600, or under
// --native the window's box) and saves
// it. One line on standard error names the file, or says why there is none.
void takeRequestedScreenshot(float t);

// Called by drawFrame with the window's framebuffer bound, after the overlay and
// before the swap: when asked, reads back `width` x `height` of it and saves them.
void takeRequestedWindowShot(float t, int width, int height);

// "canopy-SSS.CC.png" for demo time t (seconds, 0 to 999.99), or with
// "-N" before ".png" when suffix N > 0.
std::string screenshotName(float t, int suffix = 0);

// Saves `rgb` (width x height, 3 bytes a pixel, rows bottom first as GL reads
// them) as a PNG named for t in `folder`. Returns the path written, or "" after
// one line on standard error.
std::string saveScreenshot(const std::string& folder, float t, const std::vector<std::uint8_t>& rgb,
                           int width, int height);

} // namespace canopy
