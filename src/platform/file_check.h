// Refusing what is not a regular file before a loader opens it. A directory opens
// but reads as an empty or unreadable file, so it would be reported as some other
// fault; a named pipe or a device would block or never end. Needs only POSIX stat.
#pragma once

namespace canopy {

// What stands at `path` when it exists and is not a regular file ("a directory",
// "a named pipe", ...), or null: a regular file (a link to one included), or
// nothing at all, which the loader's own open then reports as missing.
const char* nonFileKind(const char* path);

// When `path` is not a regular file: reports "PATH: is a directory, not a regular
// file" (or what else stands there) and returns true; the loader then opens nothing.
bool refuseNonFile(const char* path);

} // namespace canopy
