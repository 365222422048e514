/*
 * Takes a file's size and modification time from one stat call, and brings path spellings to one
 * form without touching links.
 */
#include "Tavlen/media/read/MediaFileIdentity.h"

#include <sys/stat.h>

namespace tavlen {

MediaFileIdentity MediaFileIdentity::of(const std::filesystem::path& file) {
    struct stat st {};
    // A failed stat gives the default value, so two failed looks at a file compare equal.
    if (::stat(file.c_str(), &st) != 0) return {};
    MediaFileIdentity id;
    id.exists = true;
    id.size = static_cast<std::uintmax_t>(st.st_size);
    id.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return id;
}

std::filesystem::path standardizedPath(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    // Without an absolute form the path is still normalized as given.
    if (ec) absolute = file;
    std::filesystem::path normal = absolute.lexically_normal();
    // "/a/b/" and "/a/b" name one file.
    if (normal.has_relative_path() && !normal.has_filename()) normal = normal.parent_path();
    return normal;
}

}  // namespace tavlen
