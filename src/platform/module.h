// Private modules loaded on first use: a shared library of the program's own,
// found beside the running program (a build tree) or in its installed folder
// (lib/canopy beside bin), opened once and kept. Needs the C library's dlopen.
#pragma once

#include <string>

namespace canopy {

// The one module: FFmpeg's side of the music and of the recording (src/av).
inline constexpr const char* kFfmpegModule = "libcanopy_av.so";

// The module's folder relative to the installed programs' folder ("../lib/canopy").
const char* installedModulesFromPrograms();

// The address of `symbol` in the module file `name` ("libcanopy_av.so"), which is
// opened on the first call and never closed; null with the reason in `error`
// when the module is missing or lacks the symbol. Safe from any thread.
void* moduleSymbol(const char* name, const char* symbol, std::string& error);

} // namespace canopy
