// The soundtrack measured as the presentation will hear it: the MP3 decoded
// with the program's own analyser, its trigger bands traced at 60 frames a
// second and summarised per part of the arrangement. Needs canopy_platform.
#pragma once

#include "music.h"

#include <string>
#include <vector>

namespace canopy::datagen {

// False with `error` when the file cannot be decoded. `report` is a table;
// `problems` lists what misses the targets.
bool analyseMusic(const std::string& mp3Path, const Music& music, std::string& report,
                  std::vector<std::string>& problems, std::string& error);

} // namespace canopy::datagen
