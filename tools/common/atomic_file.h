// Writing a whole file so that no reader ever sees half of it: the bytes go to
// a new temporary file beside the target, are flushed to the disk, and the
// temporary is renamed over the target. Needs POSIX; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace canopy::tools {

// Replaces `path` with `bytes`. False with a one-line reason in `error` (the
// system's word for it, such as "No space left on device") when any step
// fails; then the target is as it was and no temporary file is left.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

} // namespace canopy::tools
