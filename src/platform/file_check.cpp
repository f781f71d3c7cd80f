// The one check every loader makes before it opens its file.
#include "platform/file_check.h"

#include "platform/report.h"

#include <sys/stat.h>

namespace canopy {

const char* nonFileKind(const char* path) {
    struct stat info {};
    // stat follows links, so a link is judged by its target. Null also covers a null path, a
    // dangling link and a stat that fails, so it doesn't prove that a file is there.
    if (!path || ::stat(path, &info) != 0 || S_ISREG(info.st_mode))
        return nullptr;
    if (S_ISDIR(info.st_mode))
        return "a directory";
    if (S_ISFIFO(info.st_mode))
        return "a named pipe";
    if (S_ISSOCK(info.st_mode))
        return "a socket";
    if (S_ISCHR(info.st_mode))
        return "a character device";
    if (S_ISBLK(info.st_mode))
        return "a block device";
    return "a special file";
}

bool refuseNonFile(const char* path) {
    const char* kind = nonFileKind(path);
    if (!kind)
        return false;
    // A kind is found only for a non-null path, so `path` can become a string here.
    reportFile(path, "is %s, not a regular file", kind);
    return true;
}

} // namespace canopy
