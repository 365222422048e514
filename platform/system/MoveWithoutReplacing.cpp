/*
 * Renames a file without replacing another, with a hard link as the second way.
 */
#include "platform/system/MoveWithoutReplacing.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace platform {

std::error_code moveWithoutReplacing(const std::filesystem::path& source, const std::filesystem::path& destination) {
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) return {};
    int err = errno;
    // Other errors, such as EEXIST, go straight back to the caller.
    if (err == EINVAL || err == ENOSYS) {
        if (::link(source.c_str(), destination.c_str()) == 0) {
            ::unlink(source.c_str());
            return {};
        }
        // The link's error replaces the rename's, so a taken name is still reported.
        err = errno;
    }
    return {err, std::generic_category()};
}

}  // namespace platform
